% The servers of the test cluster answer the package's own calls from this host: pconnect,
% reval, psend and precv, to every server and from one server to another; values arrive
% with every bit; each server has its own host name, runs as an unprivileged user and keeps
% the memory it frees (scripts/cluster.sh tunables).
[conns, hosts] = cluster_connect(1:3);
n = numel(hosts);
values = [pi, -0, Inf, -Inf, NaN, 5e-324, realmax, typecast(uint64(0x7ff8dead00000001), 'double')];
reval(['x = precv(sockets(1)); ', ...
       'status = fileread(''/proc/self/status''); ', ...
       'uid = sscanf(status(strfind(status, ''Uid:'') + 4:end), ''%d'', 1); ', ...
       'rss = @() sscanf(regexp(fileread(''/proc/self/status''), ''VmRSS:\s*(\d+)'', ''tokens'', ''once''){1}, ''%d''); ', ...
       'before = rss(); freed = ones(1e7, 1); clear freed; ', ...
       'psend(struct(''x'', x, ''host'', gethostname(), ''uid'', uid, ', ...
       '''kernels'', exist(''mixstep'') == 3, ''keptKiB'', rss() - before), sockets(1));'], conns(2:end));
for k = 1:n
  psend(values * k, conns(k + 1));
end
for k = 1:n
  assert(! isempty(select_sockets(conns(k + 1), 30)), '%s did not answer', hosts{k});
  answer = precv(conns(k + 1));
  assert_bits(answer.x, values * k, sprintf('values back from %s', hosts{k}));
  assert(strcmp(answer.host, hosts{k}), '%s calls itself %s', hosts{k}, answer.host);
  assert(answer.uid > 0, '%s runs as root', hosts{k});
  assert(answer.kernels, '%s has no mixstep on its path', hosts{k});
  % 80 MB freed; the pages that held them stay with the server.
  assert(answer.keptKiB > 70000, '%s kept %d KiB of the 78125 it freed', hosts{k}, answer.keptKiB);
end

% A few megabytes through every server in turn: client -> 1 -> 2 -> ... -> n -> client.
big = randn(1e6, 1);
% On a server, sockets(1) is the client and sockets(k + 1) server k.
for k = 1:n
  next = k + 2;
  if k == n
    next = 1;
  end
  reval(sprintf('psend(precv(sockets(%d)), sockets(%d));', k, next), conns(k + 1));
end
psend(big, conns(2));
assert(! isempty(select_sockets(conns(n + 1), 60)), 'nothing came back through the servers');
assert_bits(precv(conns(n + 1)), big, 'data through every server');
sclose(conns);
printf('test_connect: %d servers answer pconnect, reval, psend and precv\n', n);
