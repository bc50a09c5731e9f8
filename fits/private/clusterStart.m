function session = clusterStart(fitName, options)
% The session of a fit on OPTIONS.cluster, or [] for a fit in this process.
  session = [];
  if ~isempty(options.cluster)
    session = clusterOpen(fitName, options.cluster, options.clusterTimeout);
  end
end
