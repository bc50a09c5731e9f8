function bench_share_inputs(rounds)
  % Times shareModelInputs at 7 million rows (choices of 6 options over 200 x 10 values, 10 %
  % of the options ineligible) against fitShareModel on its tables, on the default threads,
  % interleaved in ROUNDS rounds (at least 5, default 5) in this process, each timed call
  % after an untimed one of the same case: the long table choice by choice (the usual
  % case), the same under labels in no order, and with its rows in a random order. Printed:
  % the median in seconds with min and max, and each case's median over the fit's.
  %   addpath('build/mex', 'bench'); bench_share_inputs(5)
  if (nargin < 1 || isempty(rounds)) rounds = 5; end
  rounds = max(rounds, 5);
  rand('state', 3);
  randn('state', 3);
  per = 6;
  trials = round(7e6 / per);
  n = per * trials;
  values = randn(200, 10);
  trial = repelem((1:trials)', per);
  stimulus = 1 + floor(200 * rand(n, 1));
  scale = repelem(1 + floor(10 * rand(trials, 1)), per);
  w = exp(-(values(sub2ind(size(values), stimulus, scale)) - 1) .^ 2);
  c = cumsum(reshape(w, per, []));
  chosen = false(per, trials);
  chosen(sub2ind(size(chosen), 1 + sum(c < rand(1, trials) .* c(end, :), 1), 1:trials)) = true;
  chosen = chosen(:);
  eligible = rand(n, 1) < 0.9 | chosen;
  labels = randperm(trials)';
  labelled = labels(trial);
  shuffle = randperm(n)';
  shuffled = {trial(shuffle), stimulus(shuffle), scale(shuffle), chosen(shuffle), eligible(shuffle)};
  cases = {
    'shareModelInputs, choice by choice', @() shareModelInputs(trial, stimulus, scale, chosen, eligible)
    'shareModelInputs, labels in no order', @() shareModelInputs(labelled, stimulus, scale, chosen, eligible)
    'shareModelInputs, rows in no order', @() shareModelInputs(shuffled{:})
  };
  [obs, segs, R] = shareModelInputs(trial, stimulus, scale, chosen, eligible);
  cases(end + 1, :) = {'fitShareModel', @() fitShareModel(obs, segs, R, values, 'display', 'off')};
  seconds = zeros(rounds, rows(cases));
  for r = 1:rounds
    for k = 1:rows(cases)
      cases{k, 2}();
      tic;
      cases{k, 2}();
      seconds(r, k) = toc;
    end
  end
  fit = cases{end, 2}();
  printf('%d rows, %d choices, %d rounds, %d CPUs; the fit %d iterations, %d evaluations (s: median [min, max])\n', ...
         n, trials, rounds, nproc(), fit.iterations, fit.evaluations);
  for k = 1:rows(cases)
    t = seconds(:, k);
    printf('  %-38s %7.3f [%7.3f, %7.3f]  %5.2f x the fit\n', cases{k, 1}, median(t), min(t), max(t), ...
           median(t) / median(seconds(:, end)));
  end
end
