function demo()
  % Shares of weights over segments with rowshare, on generated data.
  rand('seed', 1);
  n = 12; r = 4; cols = 3;
  obs = [1 + floor(rand(n, 1) * r), (1:n)', 1 + floor(rand(n, 1) * cols), zeros(n, 1), double(rand(n, 1) < 0.7)];
  segments = int32([1 4 0 0; 5 4 0 1; 9 4 0 0]);
  weights = rand(r, cols);
  out = rowshare(obs, zeros(rows(segments), 1), segments, weights);
  printf('segment  mode           rows   shares\n');
  for s = 1:rows(segments)
    idx = segments(s, 1):segments(s, 1) + segments(s, 2) - 1;
    modes = {'all rows', 'eligible only'};
    printf('%7d  %-13s  %2d-%2d  %s\n', s, modes{1 + (segments(s, 4) != 0)}, idx(1), idx(end), ...
           sprintf('%.4f ', out(idx, 4)));
  end
end
