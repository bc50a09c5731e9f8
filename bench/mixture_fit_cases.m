function ks = mixture_fit_cases(scale, iterations)
  % fitMixture on the demo's data at SCALE (8 groups of 3000 * SCALE tokens), for at most
  % ITERATIONS E-steps: a case of the benchmarks, whose run() gives the ms per E-step.
  [~, d] = demo_data(scale);
  L = [d.profileL; d.pairL];
  name = sprintf('mixture fit, %d tokens', rows(d.keys));
  fit = @(options) fit_mixture_time(d.keys, L(:)', iterations, options);
  ks = {struct('name', name, 'per', 'E-step', 'run', @() fit({}))};
end

function ms = fit_mixture_time(keys, L, iterations, options)
  tic;
  fit = fitMixture(keys, keys, L, 'display', 'off', 'maxIterations', iterations, options{:});
  ms = 1e3 * toc / fit.iterations;
end

