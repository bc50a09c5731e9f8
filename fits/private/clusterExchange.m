function replies = clusterExchange(session, requests, lengths)
% Sends REQUESTS{k} to server k (none where it is empty), every one before waiting for any,
% then gathers every reply as it comes: with LENGTHS, each a column of LENGTHS(k) doubles.
  if nargin < 3
    lengths = [];
  end
  servers = find(~cellfun('isempty', requests));
  for k = servers
    try
      clusterSend(session.conns(session.index(k)), requests{k}, session.timeout);
    catch err
      clusterFault(session, k, err);
    end
  end
  replies = clusterGather(session, servers, lengths);
end
