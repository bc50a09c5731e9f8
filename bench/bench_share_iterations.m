function bench_share_iterations()
  % fitShareModel's iterations and evaluations (passes of the kernels over the data, the
  % standard errors' included) to its maximum, beside Newton's method on the exact Hessian
  % in the natural parameters (mu / sigma2, -1 / (2 sigma2)) from the same start, on the
  % README's example, the demo's data (kernel_demo at scales 1 and 10) and real choice data:
  %   infert (R's datasets): strata of a case and its matched controls, the case chosen,
  %     y the number of prior spontaneous abortions (0, 1, 2);
  %   modechoice (statsmodels' datasets): 210 travellers' choices among 4 modes, y the
  %     mode's terminal time log(ttme + 1), or its in-vehicle time log(invt), standardised.
  % A data set whose package is missing is skipped (apt-get install r-base-core
  % python3-statsmodels).
  %   addpath('build/mex', 'bench', 'examples'); bench_share_iterations()
  warning('off', 'fitShareModel:notConverged');
  sets = data_sets();
  printf('%-28s %9s %10s %12s %8s  %-14s %-14s\n', 'data', 'segments', 'iterations', 'evaluations', 'Newton', ...
         'mu', 'sigma2');
  for k = 1:numel(sets)
    s = sets{k};
    fit = fitShareModel(s.obs, s.segments, s.r, s.y, 'display', 'off');
    [steps, eta] = exact_newton(s);
    reference = [-eta(1) / (2 * eta(2)), -1 / (2 * eta(2))];
    printf('%-28s %9d %10d %12d %8d  %-14.10g %-14.10g %s, %.1g from Newton''s\n', s.name, size(s.segments, 1), ...
           fit.iterations, fit.evaluations, steps, fit.mu, fit.sigma2, fit.reason, ...
           max(abs([fit.mu, fit.sigma2] - reference) ./ abs(reference)));
  end
end

function sets = data_sets()
  obs = repmat([1 0 1 0 1; 1 0 2 0 1; 1 0 3 0 1], 6, 1);
  first = (1:3:16)';
  sets = {struct('name', 'README example', 'obs', obs, 'r', 1, 'y', [0 1 2], ...
                 'segments', int32([first, 3 * ones(6, 1), first + [0 1 1 1 2 2]', zeros(6, 2)]))};
  for scale = [1 10]
    d = demo_data(scale);
    sets{end + 1} = struct('name', sprintf('demo, scale %d', scale), 'obs', d.obs, 'segments', d.segments, ...
                           'r', d.r, 'y', d.y);
  end
  file = [tempname() '.csv'];
  if (system(sprintf('Rscript -e ''write.csv(infert, "%s", row.names = FALSE)'' > /dev/null 2>&1', file)) == 0)
    fid = fopen(file);
    fgetl(fid);
    c = textscan(fid, '%q %f %f %f %f %f %f %f', 'Delimiter', ',');
    fclose(fid);
    delete(file);
    sets{end + 1} = long_table('infert, y = spontaneous', c{7}, c{5} == 1, c{6});
  end
  file = '/usr/lib/python3/dist-packages/statsmodels/datasets/modechoice/modechoice.csv';
  if (exist(file, 'file'))
    m = dlmread(file, ';', 1, 0);   % individual, mode, choice, ttme, invc, invt, gc, hinc, psize
    z = @(v) (v - mean(v)) / std(v);
    sets{end + 1} = long_table('modechoice, y = log(ttme+1)', m(:, 1), m(:, 3) == 1, z(log(m(:, 4) + 1)));
    sets{end + 1} = long_table('modechoice, y = log(invt)', m(:, 1), m(:, 3) == 1, z(log(m(:, 6))));
  end
end

% A choice per SEGMENT label, an option per row with the value Y, the CHOSEN one its target.
function s = long_table(name, segment, chosen, y)
  n = numel(y);
  [obs, segments, r] = shareModelInputs(segment, (1:n)', ones(n, 1), chosen);
  s = struct('name', name, 'obs', obs, 'segments', segments, 'r', r, 'y', y(:));
end

% Newton's steps with step halving on the negative log-likelihood in eta, whose gradient and
% Hessian are those of a conditional logit with the features y and y^2, from mu 0, sigma2 1,
% until a step moves neither mu nor log sigma2 by more than 1e-8.
function [steps, eta] = exact_newton(s)
  seg = double(s.segments);
  counts = seg(:, 2);
  first = cumsum([1; counts(1:end - 1)]);
  of = cumsum(accumarray(first, 1, [sum(counts), 1]));
  rows = (1:sum(counts))' + seg(of, 1) - first(of);
  keep = seg(of, 5) == 0 | s.obs(rows, 5) == 1;
  rows = rows(keep);
  of = of(keep);
  y = s.y((fix(s.obs(rows, 3)) - 1) * s.r + fix(s.obs(rows, 1)));
  x = [y(:), y(:) .^ 2];
  target = rows == seg(of, 3);
  eta = [0; -1 / 2];
  [f, g, h] = logit(eta, x, of, target);
  for steps = 1:100
    step = -h \ g;
    t = 1;
    while eta(2) + t * step(2) >= 0 || logit(eta + t * step, x, of, target) > f
      t = t / 2;
    end
    before = [-eta(1) / (2 * eta(2)); log(-1 / (2 * eta(2)))];
    eta = eta + t * step;
    [f, g, h] = logit(eta, x, of, target);
    if (max(abs([-eta(1) / (2 * eta(2)); log(-1 / (2 * eta(2)))] - before)) <= 1e-8) break; end
  end
end

function [f, g, h] = logit(eta, x, of, target)
  u = x * eta;
  top = accumarray(of, u, [], @max);
  w = exp(u - top(of));
  total = accumarray(of, w);
  p = w ./ total(of);
  f = sum(log(total) + top) - sum(u(target));
  g = [accumarray(of, p .* x(:, 1)), accumarray(of, p .* x(:, 2))];
  gradient = sum(g, 1)' - sum(x(target, :), 1)';
  second = [sum(p .* x(:, 1) .^ 2), sum(p .* x(:, 1) .* x(:, 2)), sum(p .* x(:, 2) .^ 2)];
  h = [second(1), second(2); second(2), second(3)] - g' * g;
  g = gradient;
end
