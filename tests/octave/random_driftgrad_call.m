function [args, r] = random_driftgrad_call(m0, trial)
  % The ten inputs of driftgrad and driftgradbatch: random observations, pair
  % tables of R = r rows and m0 segments, in every mode in turn as trial runs.
  n = 40; r = 6; cols = 5;
  elig = double(rand(n, 1) < 0.6);
  elig(rand(n, 1) < 0.1) = NaN;
  elig(rand(n, 1) < 0.05) = 1 + 2^-52;
  obs = [1 + floor(rand(n, 1) * r) + 0.9 * rand(n, 1), randn(n, 1), ...
         1 + floor(rand(n, 1) * cols) + 0.9 * rand(n, 1), rand(n, 1), elig, randn(n, 1)];
  seg = zeros(m0, 5, 'int32');
  for j = 1:m0
    f = randi(n); cnt = randi(min(15, n - f + 1)); tr = f + randi(cnt) - 1;
    mode = mod(trial + j, 4);
    seg(j, :) = [f, cnt, tr, (mode == 1 || mode == 3) * (2 * randi(3) - 4 + (rand < 0.5)), (mode >= 2) * randi(5)];
    if (seg(j, 4) == 0 && mode == 1) seg(j, 4) = 1; end
    if (mode >= 2) obs(tr, 5) = 1; end
  end
  w = rand(r, cols) .* (rand(r, cols) > 0.1);
  s2 = exp(randn);
  if (mod(trial, 17) == 0) s2 = 0; end
  args = {zeros(m0, 0), obs, randn(m0, 4), seg, int32(r), rand(r, cols), 3 * randn(r, cols), s2, randn, w};
end
