function live = clusterStart(fitName, options)
% The session of a fit on OPTIONS.cluster, or [] for a fit in this process, held in a
% containers.Map (a handle) under 'session', so that a session made again after a lost
% server (clusterRecover) replaces it for every holder. Given host names, the fit connects
% itself, with pconnect's OPTIONS.clusterOptions, and may connect again. Every later wait
% for a server ends within OPTIONS.clusterTimeout seconds.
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
  session = openSession(fitName, conns, options.clusterTimeout);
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

% Starts the worker on every server of CONNS (what pconnect returned, or some of it) and
% gives each server its share of the cores it may use: servers that may use the same cores
% of one machine split them.
function session = openSession(fitName, conns, timeout)
  try
    info = network_get_info(conns);
  catch err
    error([fitName ':cluster'], '%s: the cluster''s connections cannot be used: %s', fitName, err.message);
  end
  index = find(~[info.local_machine]);
  if isempty(index)
    error([fitName ':cluster'], '%s: the cluster has no server', fitName);
  end
  session = struct('fit', fitName, 'conns', conns, 'index', index, 'hosts', {{info(index).peername}}, ...
                   'timeout', timeout);
  try
    % The one command a fit sends: a constant that names the package's worker.
    reval('__clusterWorker__(sockets);', conns(index));
  catch err
    clusterFault(session, 1:numel(index), err);
  end
  ready = clusterGather(session, 1:numel(index));
  machines = cellfun(@(r) r.machine, ready, 'UniformOutput', false);
  setup = cell(size(ready));
  for k = 1:numel(ready)
    sharing = sum(strcmp(machines, machines{k}));
    setup{k} = struct('kind', 'setup', 'threads', max(1, floor(ready{k}.cpus / sharing)), ...
                      'timeout', timeout);
  end
  clusterExchange(session, setup);
end
