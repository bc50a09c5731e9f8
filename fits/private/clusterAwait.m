function clusterAwait(conn, timeout)
% Waits until CONN has data to read, at most TIMEOUT seconds (negative: without limit).
  if isempty(select_sockets(conn, timeout))
    error('cluster:timeout', 'no answer within %g s', timeout);
  end
end
