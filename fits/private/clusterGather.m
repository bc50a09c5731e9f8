function replies = clusterGather(session, servers, lengths)
% The next message of each of SERVERS, in whatever order they come; each must begin within
% the session's timeout from now. With LENGTHS, server k's must be LENGTHS(k) doubles (an
% evaluation's results), else a struct with a kind; a server's error comes as its text.
  if nargin < 3
    lengths = [];
  end
  replies = cell(1, numel(session.index));
  started = tic();
  while ~isempty(servers)
    try
      ready = select_sockets(session.conns(session.index(servers)), ...
                             max(0, session.timeout - toc(started)));
    catch err
      % The package names the lost server by its place among those it watched.
      place = sscanf(regexprep(err.message, '.*server with index ', ''), '%d', 1);
      if isempty(place) || place > numel(servers)
        place = 1:numel(servers);
      end
      clusterFault(session, servers(place), err);
    end
    if isempty(ready)
      clusterFault(session, servers, struct('identifier', 'cluster:timeout', 'message', 'no answer'));
    end
    for k = servers(ready)
      try
        reply = clusterReceive(session.conns(session.index(k)), [], session.timeout);
      catch err
        clusterFault(session, k, err);
      end
      if ischar(reply)
        clusterFault(session, k, struct('identifier', 'cluster:serverError', 'message', reply));
      end
      if ~expected(reply, lengths, k)
        clusterFault(session, k, struct('identifier', 'cluster:serverError', ...
                                        'message', 'an answer not of this package'));
      end
      replies{k} = reply;
    end
    servers(ready) = [];
  end
end

function ok = expected(reply, lengths, k)
  if isempty(lengths)
    ok = isstruct(reply) && isscalar(reply) && isfield(reply, 'kind');
  else
    ok = isa(reply, 'double') && isreal(reply) && iscolumn(reply) && numel(reply) == lengths(k);
  end
end
