function ks = mixture_fit_cases(scale, iterations, terms)
  % fitMixture on the demo's data at SCALE (8 groups of 3000 * SCALE tokens), for at most
  % ITERATIONS E-steps: cases of the benchmarks, whose run() gives the ms per E-step; with
  % TERMS, a second case on the same data with mixstep's own terms as the objective.
  [~, d] = demo_data(scale);
  L = [d.profileL; d.pairL];
  name = sprintf('mixture fit, %d tokens', rows(d.keys));
  fit = @(options) fit_mixture_time(d.keys, L(:)', iterations, options);
  ks = {struct('name', name, 'per', 'E-step', 'run', @() fit({}))};
  if (nargin > 2 && terms)
    ks{end + 1} = struct('name', [name, ', terms'], 'per', 'E-step', 'run', @() fit({'exactObjective', false}));
  end
end

function ms = fit_mixture_time(keys, L, iterations, options)
  tic;
  fit = fitMixture(keys, keys, L, 'display', 'off', 'maxIterations', iterations, options{:});
  ms = 1e3 * toc / fit.iterations;
end

