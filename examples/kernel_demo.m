function result = kernel_demo(scale, png)
% KERNEL_DEMO  Two model fits with the kernels, on data generated with a fixed seed.
%
%   kernel_demo             the default size: 4000 segments and 24000 tokens
%   kernel_demo(SCALE)      SCALE times as much data (0.1 for a quick run, 10 for a long one)
%   kernel_demo(SCALE, PNG) also names the picture of both convergence curves
%                           (default demo_convergence.png in the current folder; '' for none)
%   RESULT = kernel_demo(...) returns truth, estimates, standard errors and curves.
%
%   1. A share model over segments. Each segment is a set of rows, each row a
%      key pair with a value y from a pair-indexed table; row weights are
%      w = exp(-(y - mu)^2 / (2 sigma2)), rowshare turns them into shares, and
%      one target row per segment is drawn from its shares. fitShareModel
%      fits mu and log sigma2 by quasi-Newton minimisation of
%      sum -log share(target), whose value and gradient are the sums of
%      driftgradbatch's outputs.
%   2. A six-component mixture over tokens in groups: fitMixture, EM with
%      mixstep as the E-step, recovers each group's component proportions.
%
%   The random generators' states are those of the caller again afterwards.

  if nargin < 1 || isempty(scale)
    scale = 1;
  end
  if nargin < 2
    png = 'demo_convergence.png';
  end
  restore = keep_random_state();
  rand('state', 7);
  randn('state', 7);
  started = tic;

  fprintf('mexkernels demo, scale %g\n\n', scale);
  share = fit_share_model(share_model_data(scale));
  fprintf('\n');
  mixture = fit_mixture(mixture_data(scale));
  fprintf('\n');
  picture = draw_curves(share.objective, mixture.objective, png);
  summarise(share, mixture, picture, toc(started));
  if nargout > 0
    result = struct('share', share, 'mixture', mixture, 'png', picture);
  end
end

% The caller's generator states, put back when the returned object is cleared.
function restore = keep_random_state()
  if exist('OCTAVE_VERSION', 'builtin')
    states = {rand('state'), randn('state')};
    restore = onCleanup(@() cellfun(@(f, s) f('state', s), {@rand, @randn}, states));
  else
    saved = rng();
    restore = onCleanup(@() rng(saved));
  end
end

% ---------------------------------------------------------------- share model

function d = share_model_data(scale)
  d.truth = [0.8; log(1.5)];             % mu, log sigma2
  r = 40; c = 25;                        % key ranges: y is an r x c pair-indexed table
  d.y = 2 * randn(r, c);
  s = max(50, round(4000 * scale));
  counts = 4 + floor(9 * rand(s, 1));    % 4 to 12 rows a segment
  first = cumsum([1; counts(1:end - 1)]);
  n = sum(counts);
  % Rows: rowKey, row number (carried), colKey, share, eligible (80 %).
  obs = [1 + floor(r * rand(n, 1)), (1:n)', 1 + floor(c * rand(n, 1)), zeros(n, 1), ...
         double(rand(n, 1) < 0.8)];
  obs(first, 5) = 1;                     % every segment keeps an eligible row
  eligibleOnly = double(rand(s, 1) < 0.5);
  d.shape = zeros(s, 0);                 % only its row count matters
  d.rowshareSegments = int32([first, counts, zeros(s, 1), eligibleOnly]);
  d.obs = obs;

  % Draw each segment's target from its shares under the truth. Ineligible
  % rows of eligible-only segments keep share 0 and are never drawn.
  shares = rowshare(obs, d.shape, d.rowshareSegments, weights(d.y, d.truth));
  p = shares(:, 4);
  segment = repelem((1:s)', counts);
  cum = cumsum(p);
  base = cum(first) - p(first);
  u = rand(s, 1) .* (cum(first + counts - 1) - base);
  target = first + accumarray(segment, double(cum - base(segment) < u(segment)));

  % driftgrad's segment records; q1 = 1 makes its log term -log share(target).
  % The second block is switched off: q2 = 0 with a share of 1.
  d.segments = int32([first, counts, target, zeros(s, 1), eligibleOnly]);
  d.coefficients = [zeros(s, 2), ones(s, 1), zeros(s, 1)];
  d.r = int32(r);
  d.secondShares = ones(r, c);
  fprintf('1. Share model: %d segments, %d rows, a %d x %d table of values y\n', s, n, r, c);
  fprintf('   targets drawn from the shares at mu = %.4f, sigma2 = %.4f\n', ...
          d.truth(1), exp(d.truth(2)));
end

function w = weights(y, theta)
  w = exp(-(y - theta(1)) .^ 2 / (2 * exp(theta(2))));
end

% Objective sum(-log share(target)) and its gradient in (mu, log sigma2).
function [f, g, obs] = share_objective(theta, d)
  w = weights(d.y, theta);
  obs = rowshare(d.obs, d.shape, d.rowshareSegments, w);
  [terms, logTerms] = driftgradbatch(d.shape, obs, d.coefficients, d.segments, d.r, ...
                                     d.secondShares, d.y, exp(theta(2)), theta(1), w);
  f = sum(logTerms);
  g = sum(terms, 2);
end

function out = fit_share_model(d)
  fun = @(theta) share_objective(theta, d);
  start = [0; 0];
  [~, g] = fun(start);
  h = 1e-5;
  fd = [fun(start + [h; 0]) - fun(start - [h; 0]); fun(start + [0; h]) - fun(start - [0; h])] / (2 * h);
  fprintf('   gradient at the start, from driftgradbatch: (%.6f, %.6f); central difference: (%.6f, %.6f)\n', ...
          g, fd);
  fit = fitShareModel(d.obs, d.segments, d.r, d.y, 'start', [start(1), exp(start(2))], 'display', 'iter');
  theta = fit.estimate;

  % One evaluation of every segment's terms: one batch call against a loop.
  [~, ~, obs] = fun(theta);
  w = weights(d.y, theta);
  args = {d.r, d.secondShares, d.y, exp(theta(2)), theta(1), w};
  m = size(d.segments, 1);
  tic;
  [terms, logTerms] = driftgradbatch(d.shape, obs, d.coefficients, d.segments, args{:});
  batchTime = toc;
  loopTerms = zeros(2, m);
  loopLogTerms = zeros(1, m);
  tic;
  for j = 1:m
    [loopTerms(:, j), loopLogTerms(j)] = driftgrad(1, obs, d.coefficients(j, :), d.segments(j, :), args{:});
  end
  loopTime = toc;
  same = isequal(typecast([terms(:); logTerms(:)], 'uint64'), ...
                 typecast([loopTerms(:); loopLogTerms(:)], 'uint64'));
  fprintf('   all %d segments'' terms: one driftgradbatch call %.2f ms, a loop of driftgrad calls %.1f ms (%.0fx)', ...
          m, 1e3 * batchTime, 1e3 * loopTime, loopTime / batchTime);
  if same
    fprintf(', identical to the bit\n');
  else
    fprintf(', BUT THE RESULTS DIFFER\n');
  end

  out = struct('truth', d.truth, 'estimate', theta, 'se', fit.se, 'objective', fit.history.objective, ...
               'gradient', fit.gradient, 'iterations', fit.iterations, 'batchTime', batchTime, ...
               'loopTime', loopTime, 'batchMatchesLoop', same);
end

% -------------------------------------------------------------------- mixture

function d = mixture_data(scale)
  v = 8;                                  % groups
  per = max(100, round(3000 * scale));    % tokens per group
  types = 60;                             % token types; component k favours types 10k-9 .. 10k
  n = v * per;
  d.truth = -log(rand(v, 6)) - log(rand(v, 6));   % Dirichlet(2) proportions per group
  d.truth = d.truth ./ sum(d.truth, 2);
  theta = 0.2 / types + 0.8 * kron(eye(6), ones(10, 1)) / 10;   % types x 6 emission tables

  group = repelem((1:v)', per);
  component = draw(d.truth(group, :));
  type = zeros(n, 1);
  for k = 1:6
    mine = component == k;
    [~, type(mine)] = histc(rand(nnz(mine), 1), [0; cumsum(theta(:, k))]);
  end
  type = min(type, types);                % a draw above a rounded-down total
  % A token's keys: groupKey, colKey = its type (pair tables), profileKey = its type.
  d.keys = int32([group, type, type]);
  % Components 1, 3, 5 read profile tables (types x 4, column 4);
  % components 2, 4, 6 read pair tables (group x type).
  profile = @(k) [zeros(types, 3), theta(:, k)];
  pair = @(k) repmat(theta(:, k)', v, 1);
  d.profileL = {profile(1), profile(3), profile(5)};
  d.pairL = {pair(2), pair(4), pair(6)};
  d.shape = zeros(v, 6);
  d.perGroup = per;
  fprintf('2. Mixture: %d tokens in %d groups of %d, 6 components over %d token types\n', ...
          n, v, per, types);
end

% One draw per row of a matrix of probabilities.
function k = draw(p)
  k = min(1 + sum(rand(size(p, 1), 1) > cumsum(p, 2), 2), size(p, 2));
end

function out = fit_mixture(d)
  L = [d.profileL; d.pairL];             % component order: profile 1, pair 2, profile 3, ...
  fit = fitMixture(d.keys, d.keys, L(:)', 'display', 'iter');
  out = struct('truth', d.truth, 'estimate', fit.proportions, 'se', fit.se, ...
               'objective', fit.history.objective, 'iterations', fit.iterations, 'perGroup', d.perGroup);
end

% -------------------------------------------------------------------- results

function file = draw_curves(shareCurve, emCurve, png)
  file = '';
  if isempty(png)
    return;
  end
  try
    if exist('OCTAVE_VERSION', 'builtin')
      warning('off', 'Octave:gnuplot-graphics');
      if isempty(getenv('DISPLAY')) && any(strcmp(available_graphics_toolkits(), 'gnuplot'))
        graphics_toolkit('gnuplot');
      end
    end
    fig = figure('visible', 'off', 'paperunits', 'inches', 'paperposition', [0 0 10 4]);
    subplot(1, 2, 1);
    semilogy(0:numel(shareCurve) - 2, shareCurve(1:end - 1) - shareCurve(end), 'o-');
    title('share model: quasi-Newton, driftgradbatch');
    xlabel('iteration');
    ylabel('objective - final objective');
    subplot(1, 2, 2);
    semilogy(1:numel(emCurve) - 1, emCurve(end) - emCurve(1:end - 1), 'o-');
    title('mixture: EM, mixstep');
    xlabel('iteration');
    ylabel('final objective - objective');
    print(fig, png, '-dpng', '-r80');
    close(fig);
    written = dir(png);
    file = fullfile(written.folder, written.name);
  catch err
    fprintf('no picture: %s\n', err.message);
  end
end

function summarise(share, mixture, picture, seconds)
  fprintf('Summary\n');
  fprintf('  share model (%d quasi-Newton iterations):\n', share.iterations);
  fprintf('                 true      fitted    std.err   (fitted-true)/std.err\n');
  names = {'mu', 'log sigma2'};
  for k = 1:2
    fprintf('    %-10s  %8.4f  %8.4f  %8.4f  %+6.2f\n', names{k}, share.truth(k), ...
            share.estimate(k), share.se(k), (share.estimate(k) - share.truth(k)) / share.se(k));
  end
  fprintf('    %-10s  %8.4f  %8.4f\n', 'sigma2', exp(share.truth(2)), exp(share.estimate(2)));
  fprintf('    driftgradbatch: %.0fx faster than the loop of driftgrad calls, same bits: %s\n', ...
          share.loopTime / share.batchTime, yes_no(share.batchMatchesLoop));
  rise = diff(mixture.objective);
  fprintf('  mixture (%d EM iterations, objective never decreased: %s):\n', ...
          mixture.iterations, yes_no(all(rise >= 0)));
  fprintf('    %-24s%s\n', 'proportions per group', sprintf('  comp%d', 1:6));
  labels = {'true', 'fitted', 'std.err'};
  for g = 1:size(mixture.truth, 1)
    values = [mixture.truth(g, :); mixture.estimate(g, :); mixture.se(g, :)];
    names = {sprintf('group %d', g), '', ''};
    for k = 1:3
      fprintf('    %-8s %-15s%s\n', names{k}, labels{k}, sprintf('  %5.3f', values(k, :)));
    end
  end
  z = abs(mixture.estimate - mixture.truth) ./ mixture.se;
  fprintf('    largest |fitted - true| / std.err: %.2f over %d proportions\n', max(z(:)), numel(z));
  if isempty(picture)
    fprintf('  no picture written\n');
  else
    fprintf('  convergence curves: %s\n', picture);
  end
  fprintf('  done in %.1f s\n', seconds);
end

function s = yes_no(flag)
  if flag
    s = 'yes';
  else
    s = 'no';
  end
end
