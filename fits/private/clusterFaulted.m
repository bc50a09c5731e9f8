function servers = clusterFaulted(servers)
% The servers (places in their session) that the last cluster fault named: clusterFault
% sets them, clusterRecover reads them.
  persistent last
  if nargin > 0
    last = servers;
  else
    servers = last;
  end
end
