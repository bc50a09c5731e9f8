function k = share_fit_case(scale)
  % fitShareModel on the demo's own data at SCALE, to convergence: a case of the
  % benchmarks, whose run() gives the ms per iteration.
  d = demo_data(scale);
  k = struct('name', sprintf('share model fit, demo x %g', scale), 'per', 'iteration', ...
             'run', @() fit_share_time(d));
end

function ms = fit_share_time(d)
  tic;
  fit = fitShareModel(d.obs, d.segments, d.r, d.y, 'display', 'off');
  ms = 1e3 * toc / max(fit.iterations, 1);
end
