function [fit, bytes] = bytes_back_per_iteration(fit_with)
  % A fit (FIT_WITH takes more options) and the bytes its servers sent back over the
  % cluster's bridge in each iteration, from one outputFcn call to the next. The marks are
  % kept by the benchmarks' fit_marks (bench/).
  number = strtrim(fileread(fullfile(getenv('CLUSTER_STATE'), 'number')));
  counter = sprintf('/sys/class/net/mkc%sbr/statistics/rx_bytes', number);
  fit = fit_with('outputFcn', @(p) fit_marks(str2double(fileread(counter))));
  bytes = diff(fit_marks());
end
