function session = clusterClose(session)
% Ends the workers; the connections stay open for the caller.
  stop = repmat({struct('kind', 'stop')}, 1, numel(session.index));
  session = clusterExchange(session, stop);
end
