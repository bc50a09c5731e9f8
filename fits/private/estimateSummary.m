function [summary, text] = estimateSummary(names, estimates, se)
% The table of estimates that a fit reports: for the parameters NAMES (a cell of text, or a
% struct of label columns, such as a group and a component number per parameter), their
% ESTIMATES and standard errors SE (vectors of as many), a struct of columns
%   parameter (a column cell of the names; or the label columns), estimate, se, z
%   (estimate / se), p (the two-sided p-value of z under the standard normal), lower and
%   upper (the 95 % Wald interval, estimate -+ 1.959964 se)
% and TEXT (for NAMES a cell), those columns as the lines of a printed table, each ending
% in a newline. A NaN standard error gives NaN in z, p and the interval.
  estimate = estimates(:);
  se = se(:);
  z = estimate ./ se;
  half = sqrt(2) * erfinv(0.95) * se;
  if iscell(names)
    summary = struct('parameter', {names(:)});
  else
    summary = names;
  end
  summary.estimate = estimate;
  summary.se = se;
  summary.z = z;
  summary.p = erfc(abs(z) / sqrt(2));
  summary.lower = estimate - half;
  summary.upper = estimate + half;
  if nargout < 2
    return;
  end
  width = max([9; cellfun(@numel, summary.parameter)]);
  text = sprintf('  %-*s  %11s  %11s  %8s  %9s  %26s\n', width, 'parameter', 'estimate', 'std.err', 'z', ...
                 'p-value', '95% confidence interval');
  line = sprintf('  %%-%ds  %%11.6g  %%11.6g  %%8.3g  %%9.3g  [%%11.6g, %%11.6g]\n', width);
  cells = [summary.parameter'; num2cell([estimate, se, z, summary.p, summary.lower, summary.upper]')];
  text = [text, sprintf(line, cells{:})];
end
