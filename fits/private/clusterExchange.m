function replies = clusterExchange(session, requests)
% Sends REQUESTS{k} to server k (none where it is empty), then gathers every reply.
  servers = find(~cellfun(@isempty, requests));
  for k = servers
    try
      clusterSend(session.conns(session.index(k)), requests{k}, session.timeout);
    catch err
      clusterFault(session, k, err);
    end
  end
  replies = clusterGather(session, servers);
end
