function [conns, hosts] = cluster_connect(which)
  % Connects to servers WHICH (indices into the hosts of the cluster at CLUSTER_STATE).
  pkg load parallel
  state = getenv('CLUSTER_STATE');
  hosts = strsplit(strtrim(fileread(fullfile(state, 'hosts'))));
  if nargin > 0
    hosts = hosts(which);
  end
  conns = pconnect(hosts, struct('use_tls', ! exist(fullfile(state, 'no-auth'), 'file')));
end
