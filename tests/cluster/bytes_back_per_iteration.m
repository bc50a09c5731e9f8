function [fit, bytes] = bytes_back_per_iteration(fit_with)
  % A fit (FIT_WITH takes more options) and the bytes its servers sent back over the
  % cluster's bridge in each iteration, from one outputFcn call to the next.
  number = strtrim(fileread(fullfile(getenv('CLUSTER_STATE'), 'number')));
  counter = sprintf('/sys/class/net/mkc%sbr/statistics/rx_bytes', number);
  fit = fit_with('outputFcn', @(p) record(str2double(fileread(counter))));
  bytes = diff(record());
end

function marks = record(mark)
  % With an argument, keeps one mark and returns false (go on); without, hands them over.
  persistent kept
  if nargin > 0
    kept(end + 1) = mark;
    marks = false;
  else
    marks = kept;
    kept = [];
  end
end
