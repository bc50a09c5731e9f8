function __clusterWorker__(sockets)
% __CLUSTERWORKER__  The server side of a sharded fit; not for calling by hand.
%
%   A fit given a cluster starts this on every server with reval of this call and nothing
%   else; SOCKETS is the server's variable of the network, SOCKETS(1) the client. It keeps
%   the shards it receives, evaluates them with the fits' own routines on request and returns
%   when the client says stop. A request is data: its kind picks one of the cases below, and
%   nothing in it is evaluated as code.

  client = sockets(1);
  timeout = 30;
  clusterSend(client, struct('kind', 'ready', 'cpus', nproc(), 'machine', machine()), timeout);
  shards = {};
  done = false;
  while ~done
    request = clusterReceive(client, -1, timeout);
    try
      [reply, shards, timeout, done] = serve(request, shards, timeout);
    catch err
      reply = struct('kind', 'error', 'message', err.message);
    end
    clusterSend(client, reply, timeout);
  end
end

function [reply, shards, timeout, done] = serve(request, shards, timeout)
  reply = struct('kind', 'ok');
  done = false;
  if ~isstruct(request) || ~isscalar(request) || ~isfield(request, 'kind') || ~ischar(request.kind)
    error('a request must be a struct with a kind');
  end
  switch request.kind
    case 'setup'
      threads = field(request, 'threads', @(v) isCount(v) && v >= 1);
      timeout = field(request, 'timeout', @(v) isnumeric(v) && isscalar(v) && v > 0);
      setenv('MEXKERNELS_NUM_THREADS', sprintf('%d', threads));
    case 'shard'
      id = field(request, 'id', @(v) isCount(v) && v >= 1);
      shards{id} = shardOf(field(request, 'model', @ischar), field(request, 'data', @isstruct));
    case 'evaluate'
      ids = field(request, 'ids', @(v) all(arrayfun(@(id) isCount(id) && id <= numel(shards) && ...
                                                          ~isempty(shards{id}), v)));
      results = cell(size(ids));
      for k = 1:numel(ids)
        [results{k}, shards{ids(k)}] = evaluate(shards{ids(k)}, request.parameters);
      end
      reply = struct('kind', 'result', 'results', {results});
    case 'memberships'
      id = field(request, 'id', @(v) isCount(v) && v <= numel(shards) && ~isempty(shards{v}));
      reply = struct('kind', 'result', 'memberships', shards{id}.data.memberships(:, 3:end));
    case 'stop'
      done = true;
    otherwise
      error('unknown request ''%s''', request.kind);
  end
end

% A shard as the routines of the fits take it, after checking that every table is one.
function shard = shardOf(model, data)
  switch model
    case 'share'
      tables = {'observations', 'double'; 'segments', 'int32'; 'rowshareSegments', 'int32'; ...
                'coefficients', 'double'; 'values', 'double'; ...
                'R', 'int32'; 'shape', 'double'; 'batch', 'logical'};
    case 'mixture'
      tables = {'shape', 'double'; 'tokenKeys', 'int32'; 'profileKeys', 'int32'; ...
                'memberships', 'double'};
      field(data, 'likelihoods', @(v) iscell(v) && numel(v) == 6 && all(cellfun(@isTable, v)));
    otherwise
      error('unknown model ''%s''', model);
  end
  for k = 1:size(tables, 1)
    field(data, tables{k, 1}, @(v) isa(v, tables{k, 2}) && isTable(v));
  end
  if strcmp(model, 'mixture')
    data.exactObjective = isfield(data, 'exactObjective') && isequal(data.exactObjective, true);
    if data.exactObjective
      data.logLikelihoods = mixtureLogLikelihoods(data, columns(data.memberships) - 2);
    end
  end
  shard = struct('model', model, 'data', data);
end

function [result, shard] = evaluate(shard, parameters)
  switch shard.model
    case 'share'
      theta = field(parameters, 'theta', @(v) isa(v, 'double') && isTable(v) && numel(v) == 2);
      result = struct('states', shareModelStates(theta, shard.data, shard.data.batch));
    case 'mixture'
      logWeights = field(parameters, 'logWeights', @(v) isa(v, 'double') && isTable(v));
      logNormalisers = field(parameters, 'logNormalisers', @(v) isa(v, 'double') && isTable(v));
      [shard.data.memberships, totals, state] = mixtureEStep(shard.data.memberships, ...
          logWeights, logNormalisers, shard.data);
      result = struct('totals', totals, 'state', state);
  end
end

function value = field(s, name, check)
  if ~isstruct(s) || ~isfield(s, name) || ~check(s.(name))
    error('a request without a valid %s', name);
  end
  value = s.(name);
end

function ok = isTable(v)
  ok = (isnumeric(v) || islogical(v)) && isreal(v) && ~issparse(v) && ndims(v) == 2;
end

function ok = isCount(v)
  ok = isnumeric(v) && isscalar(v) && v >= 0 && v == fix(v);
end

% Servers that share a machine share its cores.
function name = machine()
  if exist('/etc/machine-id', 'file')
    name = strtrim(fileread('/etc/machine-id'));
  else
    name = gethostname();
  end
end
