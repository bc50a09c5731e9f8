function [summary, text] = estimateSummary(names, estimates, se)
% The table of estimates that a fit reports: for the parameters NAMES (a cell of text),
% their ESTIMATES and standard errors SE (vectors of as many), a struct of columns
%   parameter (a column cell of the names), estimate, se, z (estimate / se), p (the
%   two-sided p-value of z under the standard normal), lower and upper (the 95 % Wald
%   interval, estimate -+ 1.959964 se)
% and TEXT, those columns as the lines of a printed table, each ending in a newline. A NaN
% standard error gives NaN in z, p and the interval.
  estimate = estimates(:);
  se = se(:);
  z = estimate ./ se;
  half = sqrt(2) * erfinv(0.95) * se;
  summary = struct('parameter', {names(:)}, 'estimate', estimate, 'se', se, 'z', z, ...
                   'p', erfc(abs(z) / sqrt(2)), 'lower', estimate - half, 'upper', estimate + half);
  width = max([9; cellfun(@numel, summary.parameter)]);
  text = sprintf('  %-*s  %11s  %11s  %8s  %9s  %26s\n', width, 'parameter', 'estimate', 'std.err', 'z', ...
                 'p-value', '95% confidence interval');
  for k = 1:numel(estimate)
    text = [text, sprintf('  %-*s  %11.6g  %11.6g  %8.3g  %9.3g  [%11.6g, %11.6g]\n', width, ...
                          summary.parameter{k}, estimate(k), se(k), z(k), summary.p(k), ...
                          summary.lower(k), summary.upper(k))]; %#ok<AGROW>
  end
end
