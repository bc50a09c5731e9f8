function clusterFault(session, servers, err)
% Raises FIT:cluster naming the servers that failed. A server that stopped answering leaves
% the network open: it is closed here, which ends the workers. A lost connection has closed
% it already, and the package crashes on a closed network's connections: they go untouched.
  hosts = strjoin(session.hosts(servers), ', ');
  clusterFaulted(servers);
  switch err.identifier
    case 'cluster:timeout'
      what = sprintf('did not answer within %g s', session.timeout);
      try
        sclose(session.conns);
      catch
      end
    case 'cluster:serverError'
      what = sprintf('failed: %s', err.message);
      try
        sclose(session.conns);
      catch
      end
    otherwise
      what = sprintf('was lost (%s)', err.message);
  end
  error([session.fit ':cluster'], '%s: cluster server %s %s; the connections are closed', ...
        session.fit, hosts, what);
end
