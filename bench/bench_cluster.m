function bench_cluster(state, scales, repeats)
  % Both fits on the demo's data at each of SCALES, in this process and on 1, 2 and 4 servers
  % of the local cluster at STATE (scripts/cluster.sh up 4): per iteration the median time
  % and the bytes over the cluster's bridge each way, then the time of the fit's start
  % (connecting the workers, sending the shards) and of its end (standard errors, fetching
  % the memberships, stopping the workers). Runs are interleaved; medians of REPEATS.
  % Run by scripts/bench_cluster.sh.
  if nargin < 2, scales = [1 10]; end
  if nargin < 3, repeats = 5; end
  pkg load parallel
  hosts = strsplit(strtrim(fileread(fullfile(state, 'hosts'))));
  bridge = sprintf('/sys/class/net/mkc%sbr/statistics/', strtrim(fileread(fullfile(state, 'number'))));
  servers = [0 1 2 4];
  printf('%-8s %5s %-11s %6s %10s %10s %12s %12s %10s %10s\n', 'fit', 'scale', 'where', 'iter', ...
         'ms/iter', 'vs here', 'bytes out', 'bytes back', 'start ms', 'end ms');
  for scale = scales
    [share, mixture] = demo_data(scale);
    L = [mixture.profileL; mixture.pairL];
    fits = {
      'share',   @(varargin) fitShareModel(share.obs, share.segments, share.r, share.y, 'display', 'off', varargin{:})
      'mixture', @(varargin) fitMixture(mixture.keys, mixture.keys, L(:)', 'display', 'off', varargin{:})
    };
    for f = 1:rows(fits)
      runs = cell(repeats, numel(servers));
      for r = 1:repeats
        for s = 1:numel(servers)
          runs{r, s} = run_fit(fits{f, 2}, hosts(1:servers(s)), bridge);
        end
      end
      here = median(cellfun(@(m) m.perIteration, runs(:, 1)));
      for s = 1:numel(servers)
        where = 'here';
        if servers(s) > 0
          where = sprintf('%d server%s', servers(s), repmat('s', 1, servers(s) > 1));
        end
        pick = @(field) median(cellfun(@(m) m.(field), runs(:, s)));
        printf('%-8s %5g %-11s %6d %10.2f %9.2fx %12.0f %12.0f %10.0f %10.0f\n', fits{f, 1}, scale, where, ...
               runs{1, s}.iterations, pick('perIteration'), pick('perIteration') / here, pick('bytesOut'), ...
               pick('bytesBack'), pick('start'), pick('finish'));
      end
    end
  end
end

function m = run_fit(fit_with, hosts, bridge)
  % One fit; its iterations timed and counted through outputFcn.
  args = {};
  conns = [];
  if ~isempty(hosts)
    conns = pconnect(hosts, struct('use_tls', false));
    args = {'cluster', conns};
  end
  started = tic;
  mark = @() [toc(started), counter(bridge, 'tx_bytes'), counter(bridge, 'rx_bytes')];
  fit = fit_with(args{:}, 'outputFcn', @(p) fit_marks(mark()));
  total = toc(started);
  marks = fit_marks();
  if ~isempty(conns)
    sclose(conns);
  end
  steps = diff(marks, 1, 1);
  m.iterations = fit.iterations;
  m.perIteration = 1e3 * median(steps(:, 1));
  m.bytesOut = median(steps(:, 2));
  m.bytesBack = median(steps(:, 3));
  m.start = 1e3 * marks(1, 1) - m.perIteration;
  m.finish = 1e3 * (total - marks(end, 1));
end

function bytes = counter(bridge, name)
  bytes = str2double(fileread([bridge name]));
end
