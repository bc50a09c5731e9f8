function [args, nout] = long_call(name)
  % The inputs of a call of kernel NAME that takes seconds on any number of
  % threads, and how many outputs it has. driftgradbatch and rowshare take
  % little memory for it: every segment visits the same few thousand rows.
  % mixstep's time is that of its tokens, 1.5 GB of inputs and outputs, and
  % exactsum's that of its terms.
  rand('seed', 5); randn('seed', 5);
  r = 6; cols = 5;
  switch (name)
    case 'driftgradbatch'
      n = 5000; m0 = 2e6;
      obs = [1 + floor(rand(n, 1) * r), randn(n, 1), 1 + floor(rand(n, 1) * cols), rand(n, 1), ones(n, 1)];
      segments = repmat(int32([1, n, 1, 0, 0]), m0, 1);
      args = {zeros(m0, 0), obs, randn(m0, 4), segments, int32(r), rand(r, cols), 3 * randn(r, cols), 1.5, ...
              0.25, rand(r, cols)};
      nout = 2;
    case 'rowshare'
      n = 2000; s = 2e6;
      obs = [1 + floor(rand(n, 1) * r), randn(n, 1), 1 + floor(rand(n, 1) * cols), randn(n, 1), ones(n, 1)];
      args = {obs, zeros(s, 0), repmat(int32([1, n, 0, 0]), s, 1), rand(r, cols)};
      nout = 1;
    case 'mixstep'
      args = random_mixstep_call(1e7, 8, 1000, 1000, 1000, false, false);
      nout = 5;
    case 'exactsum'
      % Terms of 30 decades, column by column: 1.3 GB, a second on 2 threads.
      values = zeros(2e7, 8);
      for c = 1:columns(values)
        values(:, c) = (rand(2e7, 1) - 0.5) .* 10 .^ (30 * rand(2e7, 1));
      end
      args = {values, []};
      nout = 2;
  end
end
