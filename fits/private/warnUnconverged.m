function warnUnconverged(fitName, fit, how, advice)
% Warns FITNAME:notConverged when FIT stopped without converging, unless its caller stopped
% it (outputFcn) or a lost cluster server did (which warns of its own).
  if ~fit.converged && ~any(strcmp(fit.reason, {'outputFcn', 'cluster'}))
    warning([fitName ':notConverged'], '%s %s; %s (warning(''off'', ''%s:notConverged'') silences this)', ...
            fitName, how, advice, fitName);
  end
end
