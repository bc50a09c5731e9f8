function [session, replies] = clusterExchange(session, requests)
% Sends REQUESTS{k} to server k (none where it is empty), then gathers every reply.
  servers = find(~cellfun(@isempty, requests));
  for k = servers
    try
      session.bytesSent = session.bytesSent + clusterSend(session.conns(session.index(k)), ...
                                                         requests{k}, session.timeout);
    catch err
      clusterFault(session, k, err);
    end
  end
  [session, replies] = clusterGather(session, servers);
end
