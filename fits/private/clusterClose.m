function clusterClose(session)
% Ends the workers; the connections stay open for the caller.
  stop = repmat({struct('kind', 'stop')}, 1, numel(session.index));
  clusterExchange(session, stop);
end
