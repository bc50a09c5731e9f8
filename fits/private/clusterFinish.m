function clusterFinish(fitName, session, err)
% Ends the workers of SESSION, if any, and leaves the connections open; with ERR, a fault
% that ended the fit, rethrows it then. After a cluster fault the connections are closed
% already and nothing is left to end.
  if nargin > 2 && strcmp(err.identifier, [fitName ':cluster'])
    rethrow(err);
  end
  if ~isempty(session)
    try
      clusterClose(session);
    catch closing
      warning([fitName ':cluster'], '%s', closing.message);
    end
  end
  if nargin > 2
    rethrow(err);
  end
end
