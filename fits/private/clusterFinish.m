function clusterFinish(fitName, live, err)
% Ends the workers of the session that LIVE holds (clusterStart), if any, and leaves the
% connections open, or closes them when the fit made them from host names; with ERR, a
% fault that ended the fit, rethrows it then. After a cluster fault the connections are
% closed already and nothing is left to end.
  if nargin > 2 && isClusterFault(fitName, err)
    rethrow(err);
  end
  if ~isempty(live)
    session = live('session');
    try
      clusterExchange(session, repmat({struct('kind', 'stop')}, 1, numel(session.index)));
      if ~isempty(session.names)
        sclose(session.conns);
      end
    catch closing
      warning([fitName ':cluster'], '%s', closing.message);
    end
  end
  if nargin > 2
    rethrow(err);
  end
end
