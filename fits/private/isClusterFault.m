function fault = isClusterFault(fitName, err)
% True when ERR is a fault of FITNAME's cluster (the error FITNAME:cluster that the cluster
% code raises), not the caller's own error from an outputFcn, whatever its identifier.
  fault = strcmp(err.identifier, [fitName ':cluster']) && ~any(strcmp({err.stack.name}, 'callOutputFcn'));
end
