function args = random_rowshare_call(n, r, cols, s)
  % The four inputs of rowshare: n observation rows with fractional keys and
  % every kind of eligible value, s segments in both modes (overlapping, some
  % empty) and r x cols weights of any size, some zero.
  obs = [1 + floor(rand(n, 1) * r) + 0.7 * rand(n, 1), randn(n, 1), ...
         1 + floor(rand(n, 1) * cols), randn(n, 1), (rand(n, 1) < 0.6) + (rand(n, 1) < 0.1), randn(n, 2)];
  f = 1 + floor(rand(s, 1) * n);
  cnt = min(floor(rand(s, 1) * 25) - 2, n - f + 1);
  seg = int32([f, cnt, zeros(s, 1), floor(rand(s, 1) * 3) - 1]);
  w = randn(r, cols) .* 10 .^ (3 * randn(r, cols));
  w(rand(r, cols) < 0.05) = 0;
  args = {obs, zeros(s, 2), seg, w};
end
