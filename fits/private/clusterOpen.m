function session = clusterOpen(fitName, conns, timeout)
% Starts the worker on every server of CONNS (what pconnect returned, or some of it) and
% gives each server its share of its machine's cores: servers on one machine split them.
% Every later wait for a server ends within TIMEOUT seconds.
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
