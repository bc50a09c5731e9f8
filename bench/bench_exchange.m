function bench_exchange(state, fitsDir, rounds, exchanges)
  % The cost of one evaluation's exchange of the sharded share model, apart from the work:
  % the fits' own cluster routines (those in FITSDIR/private, the folder the servers of the
  % local cluster at STATE were given) evaluate a shard of a few segments on 1, 2 and 4
  % servers. Per exchange: the client's wall time from the first request sent to the last
  % reply read, the client's CPU time, and each server's CPU time (which includes
  % evaluating its few segments). Server counts are interleaved over ROUNDS rounds of
  % EXCHANGES exchanges; medians with min and max over the rounds.
  if nargin < 3, rounds = 5; end
  if nargin < 4, exchanges = 200; end
  pkg load parallel
  hosts = strsplit(strtrim(fileread(fullfile(state, 'hosts'))));
  [share, ~] = demo_data(0.0125);
  data = shareData(share);
  servers = [1 2 4];
  wall = zeros(rounds, numel(servers));
  client = wall;
  server = wall;
  here = pwd();
  restore = onCleanup(@() cd(here));
  % The fits' private routines are found from their own folder.
  cd(fullfile(fitsDir, 'private'));
  for r = 1:rounds
    for s = 1:numel(servers)
      [wall(r, s), client(r, s), server(r, s)] = exchangeCost(hosts(1:servers(s)), data, exchanges);
    end
  end
  printf('%-8s %22s %22s %22s\n', 'servers', 'wall ms/exchange', 'client CPU ms', 'server CPU ms');
  cell2 = @(x) sprintf('%.3f (%.3f-%.3f)', median(x), min(x), max(x));
  for s = 1:numel(servers)
    printf('%-8d %22s %22s %22s\n', servers(s), cell2(wall(:, s)), cell2(client(:, s)), cell2(server(:, s)));
  end
end

function [wall, client, server] = exchangeCost(hosts, data, exchanges)
  conns = pconnect(hosts, struct('use_tls', false));
  before = serverCpu(conns);
  options = struct('cluster', conns, 'clusterOptions', struct(), 'clusterTimeout', 30);
  live = clusterStart('fitShareModel', options);
  evaluate = shareModelOnCluster(live, data, true);
  evaluate([0; 0]);
  cpu = cputime();
  started = tic();
  for k = 1:exchanges
    evaluate([0.1 * k; 0]);
  end
  wall = 1e3 * toc(started) / exchanges;
  client = 1e3 * (cputime() - cpu) / exchanges;
  clusterFinish('fitShareModel', live);
  % The worker's start and shard are in this too, spread over the exchanges.
  server = 1e3 * median(serverCpu(conns) - before) / exchanges;
  sclose(conns);
end

function seconds = serverCpu(conns)
  reval('psend(cputime(), sockets(1));', conns(2:end));
  seconds = arrayfun(@(k) precv(conns(k)), 2:numel(conns));
end

% fitShareModel's tables of the demo data, as its cluster routines take them.
function data = shareData(share)
  count = rows(share.segments);
  data = struct('observations', share.obs, 'segments', share.segments, ...
                'rowshareSegments', share.segments(:, [1 2 3 5]), ...
                'coefficients', [zeros(count, 2), ones(count, 1), zeros(count, 1)], ...
                'values', share.y, 'R', int32(share.r), 'shape', zeros(count, 0));
end
