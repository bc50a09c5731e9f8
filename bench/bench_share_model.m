function bench_share_model(folders, rounds)
  % Times the share model as fitShareModel runs it through the .oct files of
  % each folder in FOLDERS (a cell of build/mex folders, such as two builds'),
  % in one Octave process, on every CPU: one evaluation (rowshare, then
  % driftgradbatch, as shareModelTerms at the start) on the demo's data and
  % on ten times that, each as the mean of 10 in a row after an untimed one,
  % and fitShareModel on the larger. ROUNDS rounds (default 7) time every
  % folder in turn, in alternate orders, each with its files loaded afresh;
  % printed per folder: the median over the rounds, the fastest and the
  % slowest.
  %   addpath('examples', 'bench'); bench_share_model({'/other/build/mex', 'build/mex'})
  if (nargin < 2) rounds = 7; end
  unsetenv('MEXKERNELS_NUM_THREADS');
  addpath(folders{1});   % demo_data draws the targets with rowshare
  small = share_data(1);
  large = share_data(10);
  rmpath(folders{1});
  times = zeros(rounds, numel(folders), 3);
  for r = 1:rounds
    order = 1:numel(folders);
    if (mod(r, 2) == 0) order = fliplr(order); end
    for f = order
      addpath(folders{f});
      clear rowshare driftgradbatch fitShareModel
      [logTerms, ~] = evaluation(small, [0; 0]);
      times(r, f, 1) = evaluations(small);
      times(r, f, 2) = evaluations(large);
      tic;
      fit = fitShareModel(large.obs, large.segments, large.r, large.y, 'display', 'off');
      times(r, f, 3) = toc;
      % What is timed is what the fits evaluate: the fit starts at [0; 0].
      start = fitShareModel(small.obs, small.segments, small.r, small.y, 'display', 'off', 'maxIterations', 0);
      if (sum(logTerms) ~= start.objective)
        error('bench_share_model: the evaluation is not the fit''s');
      end
      rmpath(folders{f});
    end
  end
  printf('%d rounds, %d CPUs, ms: median [min, max]; the fit %d iterations\n', rounds, nproc(), fit.iterations);
  for f = 1:numel(folders)
    printf('%s\n', folders{f});
    what = {'evaluation, demo size', 'evaluation, 10x', 'fitShareModel, 10x'};
    for w = 1:3
      t = times(:, f, w) * 1e3;
      printf('  %-24s %9.2f [%9.2f, %9.2f]\n', what{w}, median(t), min(t), max(t));
    end
  end
end

function d = share_data(scale)
  d = demo_data(scale);
  count = size(d.segments, 1);
  d.coefficients = [zeros(count, 2), ones(count, 1), zeros(count, 1)];
  d.values = d.y;
end

% Seconds per evaluation, in a row after an untimed one.
function t = evaluations(d)
  evaluation(d, [0; 0]);
  tic;
  for k = 1:10
    evaluation(d, [0; 0]);
  end
  t = toc / 10;
end

% shareModelTerms at THETA (the demo's values are near enough mu that no
% segment is evaluated again on rescaled weights).
function [logTerms, terms] = evaluation(d, theta)
  sigma2 = exp(theta(2));
  weights = exp(-(d.values - theta(1)) .^ 2 / (2 * sigma2));
  shares = rowshare(d.obs, d.shape, d.rowshareSegments, weights);
  [terms, logTerms] = driftgradbatch(d.shape, shares, d.coefficients, d.segments, d.r, ones(size(d.values)), ...
                                     d.values, sigma2, theta(1), weights);
end
