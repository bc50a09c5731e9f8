function session = clusterRecover(session, err)
% After ERR, a fault of SESSION's cluster: when the fit was given host names, a new session
% on those of its servers that the fault did not name (the package closed the old network,
% which ends every worker), with a warning; otherwise, or with no server left, ERR again.
  lost = clusterFaulted();
  if isempty(session.names) || ~strcmp(err.identifier, [session.fit ':cluster']) || isempty(lost)
    rethrow(err);
  end
  names = session.names(setdiff(1:numel(session.names), lost));
  if isempty(names)
    rethrow(err);
  end
  warning([session.fit ':clusterRecovered'], '%s; the fit goes on with %s', err.message, strjoin(names, ', '));
  options = struct('cluster', {names}, 'clusterOptions', session.connectOptions, 'clusterTimeout', session.timeout);
  live = clusterStart(session.fit, options);
  session = live('session');
end
