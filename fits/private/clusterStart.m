function live = clusterStart(fitName, options)
% The session of a fit on OPTIONS.cluster, or [] for a fit in this process, held in a
% containers.Map (a handle) under 'session', so that a session made again after a lost
% server (clusterRecover) replaces it for every holder. Given host names, the fit connects
% itself, with pconnect's OPTIONS.clusterOptions, and may connect again.
  live = [];
  if isempty(options.cluster)
    return;
  end
  names = {};
  conns = options.cluster;
  if iscellstr(conns)
    names = conns(:)';
    conns = clusterConnect(fitName, names, options.clusterOptions);
  end
  session = clusterOpen(fitName, conns, options.clusterTimeout);
  session.names = names;
  session.connectOptions = options.clusterOptions;
  live = containers.Map('KeyType', 'char', 'ValueType', 'any');
  live('session') = session;
end

function conns = clusterConnect(fitName, names, connectOptions)
  try
    conns = pconnect(names, connectOptions);
  catch err
    error([fitName ':cluster'], '%s: cannot connect to %s: %s', fitName, strjoin(names, ', '), err.message);
  end
end
