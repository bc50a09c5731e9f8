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
%      fits mu and log sigma2 by Newton minimisation of
%      sum -log share(target), whose value and gradient are the sums of
%      driftgradbatch's outputs.
%   2. A six-component mixture over tokens in groups: fitMixture, Newton steps
%      on each group's exact Hessian from mixstep's E-steps, recovers each
%      group's component proportions, with a certificate of its maximum.
%
%   The random generators' states are those of the caller again afterwards.

  if nargin < 1 || isempty(scale)
    scale = 1;
  end
  if nargin < 2
    png = 'demo_convergence.png';
  end
  started = tic;
  [shareData, mixtureData] = demo_data(scale);

  fprintf('mexkernels demo, scale %g\n', scale);
  if round(4000 * scale) < size(shareData.segments, 1) || round(3000 * scale) < mixtureData.perGroup
    fprintf('   (too little data to fit at this scale: raised to %d segments and %d tokens per group)\n', ...
            size(shareData.segments, 1), mixtureData.perGroup);
  end
  fprintf('\n');
  d = shareData;
  fprintf('1. Share model: %d segments, %d rows, a %d x %d table of values y\n', size(d.segments, 1), ...
          size(d.obs, 1), size(d.y, 1), size(d.y, 2));
  fprintf('   targets drawn from the shares at mu = %.4f, sigma2 = %.4f\n', d.truth(1), exp(d.truth(2)));
  share = fit_share_model(d);
  fprintf('\n');
  d = mixtureData;
  fprintf('2. Mixture: %d tokens in %d groups of %d, 6 components over %d token types\n', ...
          size(d.keys, 1), size(d.shape, 1), d.perGroup, d.types);
  mixture = fit_mixture(d);
  fprintf('\n');
  picture = draw_curves(share.objective, mixture.bound, png);
  summarise(share, mixture, picture, toc(started));
  if nargout > 0
    result = struct('share', share, 'mixture', mixture, 'png', picture);
  end
end

% ---------------------------------------------------------------- share model

% Objective sum(-log share(target)) and its gradient in (mu, log sigma2).
function [f, g, obs] = share_objective(theta, d)
  w = d.weights(theta);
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
  w = d.weights(theta);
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

function out = fit_mixture(d)
  L = [d.profileL; d.pairL];             % component order: profile 1, pair 2, profile 3, ...
  fit = fitMixture(d.keys, d.keys, L(:)', 'display', 'iter');
  % The bound after each E-step: how far the log-likelihood may still be below its maximum.
  out = struct('truth', d.truth, 'estimate', fit.proportions, 'se', fit.se, ...
               'objective', fit.history.objective, 'bound', fit.history.bound, 'iterations', fit.iterations, ...
               'converged', fit.converged, 'boundTotal', fit.boundTotal, 'perGroup', d.perGroup);
end

% -------------------------------------------------------------------- results

function file = draw_curves(shareCurve, boundCurve, png)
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
    title('share model: Newton, driftgradbatch');
    xlabel('iteration');
    ylabel('objective - final objective');
    subplot(1, 2, 2);
    shown = boundCurve > 0;
    semilogy(find(shown), boundCurve(shown), 'o-');
    title('mixture: active-set Newton, mixstep');
    xlabel('E-step');
    ylabel('bound on maximum - log-likelihood');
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
  fprintf('  share model (%d Newton iterations):\n', share.iterations);
  fprintf('                 true      fitted    std.err   (fitted-true)/std.err\n');
  names = {'mu', 'log sigma2'};
  for k = 1:2
    fprintf('    %-10s  %8.4f  %8.4f  %8.4f  %+6.2f\n', names{k}, share.truth(k), ...
            share.estimate(k), share.se(k), (share.estimate(k) - share.truth(k)) / share.se(k));
  end
  fprintf('    %-10s  %8.4f  %8.4f\n', 'sigma2', exp(share.truth(2)), exp(share.estimate(2)));
  fprintf('    driftgradbatch: %.0fx faster than the loop of driftgrad calls, same bits: %s\n', ...
          share.loopTime / share.batchTime, yes_no(share.batchMatchesLoop));
  fprintf('  mixture (%d E-steps, converged: %s, log-likelihood certified within %.2g of its maximum):\n', ...
          mixture.iterations, yes_no(mixture.converged), mixture.boundTotal);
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
