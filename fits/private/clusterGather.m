function replies = clusterGather(session, servers)
% The next message of each of SERVERS, in whatever order they come; each must begin within
% the session's timeout from now.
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
        reply = clusterReceive(session.conns(session.index(k)), 0, session.timeout);
      catch err
        clusterFault(session, k, err);
      end
      if ~isstruct(reply) || ~isfield(reply, 'kind') || strcmp(reply.kind, 'error')
        what = 'an answer not of this package';
        if isfield(reply, 'message') && ischar(reply.message)
          what = reply.message;
        end
        clusterFault(session, k, struct('identifier', 'cluster:serverError', 'message', what));
      end
      replies{k} = reply;
    end
    servers(ready) = [];
  end
end
