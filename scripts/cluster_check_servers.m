function cluster_check_servers()
% CLUSTER_CHECK_SERVERS  Called by scripts/cluster.sh: connects to the servers named in the
% environment (CLUSTER_HOSTS, CLUSTER_TLS yes or no, CLUSTER_PASSWORD_FILE) and checks that
% each answers within 30 s and finds the MEX functions and the fits' worker. Host names arrive
% as data, never as code.

  pkg load parallel
  hosts = strsplit(strtrim(getenv('CLUSTER_HOSTS')));
  options = struct('use_tls', strcmp(getenv('CLUSTER_TLS'), 'yes'));
  if ~isempty(getenv('CLUSTER_PASSWORD_FILE'))
    options.password_file = getenv('CLUSTER_PASSWORD_FILE');
  end
  conns = pconnect(hosts, options);
  reval(['psend(struct(''host'', gethostname(), ''cpus'', nproc(), ', ...
         '''kernels'', exist(''mixstep'') == 3 && exist(''driftgradbatch'') == 3 ', ...
         '&& exist(''__clusterWorker__'') == 2), sockets(1));'], ...
        conns(2:end));
  missing = {};
  for k = 1:numel(hosts)
    if isempty(select_sockets(conns(k + 1), 30))
      sclose(conns);
      error('cluster:noAnswer', 'cluster: server %s did not answer within 30 s', hosts{k});
    end
    answer = precv(conns(k + 1));
    printf('cluster: %s answers (host name %s, %d CPUs)\n', hosts{k}, answer.host, answer.cpus);
    if ~answer.kernels
      missing{end + 1} = hosts{k};
    end
  end
  sclose(conns);
  if ~isempty(missing)
    error('cluster:noKernels', 'cluster: the package (MEX files and fits) is not on the path of %s', ...
          strjoin(missing, ', '));
  end
end
