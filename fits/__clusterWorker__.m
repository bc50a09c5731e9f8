function __clusterWorker__(sockets)
% __CLUSTERWORKER__  The server side of a sharded fit; not for calling by hand.
%
%   A fit given a cluster starts this on every server with reval of this call and nothing
%   else; SOCKETS is the server's variable of the network, SOCKETS(1) the client. It keeps
%   the shard it receives, evaluates it with the fits' own routines on request and returns
%   when the client says stop. A request is data: an array is the parameters of an
%   evaluation, answered by a column of doubles; a struct's kind picks one of the other
%   cases below. Nothing in a request is evaluated as code, and an error is answered by
%   its message.

  client = sockets(1);
  timeout = 30;
  clusterSend(client, struct('kind', 'ready', 'cpus', nproc(), 'machine', machine()), timeout);
  shard = [];
  done = false;
  while ~done
    request = clusterReceive(client, -1, timeout);
    try
      if isstruct(request)
        [reply, shard, timeout, done] = serve(request, shard, timeout);
      else
        [reply, shard] = evaluate(shard, request);
      end
    catch err
      reply = err.message;
    end
    clusterSend(client, reply, timeout);
  end
end

function [reply, shard, timeout, done] = serve(request, shard, timeout)
  reply = struct('kind', 'ok');
  done = false;
  if ~isscalar(request) || ~isfield(request, 'kind') || ~ischar(request.kind)
    error('a request must be a struct with a kind');
  end
  switch request.kind
    case 'setup'
      threads = field(request, 'threads', @(v) isCount(v) && v >= 1);
      timeout = field(request, 'timeout', @(v) isnumeric(v) && isscalar(v) && v > 0);
      setenv('MEXKERNELS_NUM_THREADS', sprintf('%d', threads));
    case 'shard'
      shard = shardOf(field(request, 'model', @ischar), field(request, 'data', @isstruct));
    case 'memberships'
      reply = struct('kind', 'result', 'memberships', loaded(shard).data.memberships(:, 3:end));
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
  shard = struct('model', model, 'data', data);
end

% The share model's parameters are theta; the mixture's its groups' log proportions, then
% their log normalisers. The results: the share model's exactsum states, the mixture's
% group totals beside its group values (log-likelihood, gradient, curvature), by columns.
function [result, shard] = evaluate(shard, parameters)
  shard = loaded(shard);
  if ~isa(parameters, 'double') || ~isreal(parameters) || issparse(parameters)
    error('an evaluation''s parameters must be real doubles');
  end
  switch shard.model
    case 'share'
      if numel(parameters) ~= 2
        error('the share model takes 2 parameters, not %d', numel(parameters));
      end
      result = shareModelStates(parameters(:), shard.data, shard.data.batch);
    case 'mixture'
      groups = rows(shard.data.shape);
      components = columns(shard.data.memberships) - 2;
      if numel(parameters) ~= groups * (components + 1)
        error('%d groups of %d components take %d parameters, not %d', groups, components, ...
              groups * (components + 1), numel(parameters));
      end
      logWeights = reshape(parameters(1:groups * components), groups, components);
      logNormalisers = reshape(parameters(groups * components + 1:end), groups, 1);
      [shard.data.memberships, totals, values] = mixtureEStep(shard.data.memberships, ...
          logWeights, logNormalisers, shard.data);
      result = [totals, values];
  end
  result = result(:);
end

function shard = loaded(shard)
  if isempty(shard)
    error('no shard has been sent');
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

% Servers that may use the same cores of one machine share them; servers pinned to cores
% of their own do not.
function name = machine()
  if exist('/etc/machine-id', 'file')
    name = strtrim(fileread('/etc/machine-id'));
  else
    name = gethostname();
  end
  if exist('/proc/self/status', 'file')
    allowed = regexp(fileread('/proc/self/status'), 'Cpus_allowed_list:\s*(\S+)', 'tokens', 'once');
    name = [name, ' ', allowed{:}];
  end
end
