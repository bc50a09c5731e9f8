function [reason, fault] = clusterLost(fitName, err)
% For a fault of the cluster, ERR, the reason and message with which the fit stops and
% returns its last estimates, after a warning; any other error goes on up.
  if ~isClusterFault(fitName, err)
    rethrow(err);
  end
  warning([fitName ':cluster'], '%s; the fit stops with the last estimates', err.message);
  reason = 'cluster';
  fault = err.message;
end
