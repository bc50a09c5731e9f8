% A fit given host names survives a lost server: the serving process of one is killed
% mid-fit, and the fit connects again to the servers left, sends them the data from its own
% copy, goes on from the last complete evaluation and returns the same bits as in this
% process, with a warning that names the host.
1;

function stop = kill_serving(progress, at, host)
  % At iteration AT, kills the processes that serve HOST's connections (this fit's, as tests
  % run one at a time), and not the server daemon.
  stop = false;
  if progress.iteration ~= at
    return;
  end
  state = getenv('CLUSTER_STATE');
  server = regexp(host, '-w(\d+)$', 'tokens', 'once');
  [~, listed] = system(sprintf('ip netns pids mkc%s-%s', strtrim(fileread(fullfile(state, 'number'))), server{1}));
  for pid = str2num(listed)'
    [~, command] = system(sprintf('ps -o args= -p %d', pid));
    if ! isempty(strfind(command, '__octave_server__'))
      cluster_run('signal', host, 'KILL', sprintf('%d', pid));
    end
  end
end

pkg load parallel
state = getenv('CLUSTER_STATE');
hosts = strsplit(strtrim(fileread(fullfile(state, 'hosts'))));
options = struct('use_tls', ! exist(fullfile(state, 'no-auth'), 'file'));
[share, mixture] = demo_data(0.2);
L = [mixture.profileL; mixture.pairL];
cases = {
  % fit          the fit, given more options                                                      lost at
  'share model', @(varargin) fitShareModel(share.obs, share.segments, share.r, share.y, varargin{:}), 2
  'mixture',     @(varargin) fitMixture(mixture.keys, mixture.keys, L(:)', varargin{:}),           3
};
for j = 1:rows(cases)
  [name, fit_with, at] = cases{j, :};
  here = fit_with('display', 'off');
  for servers = 2:3
    what = sprintf('%s, %d servers, %s lost at iteration %d', name, servers, hosts{2}, at);
    lastwarn('');
    fit = fit_with('display', 'off', 'cluster', hosts(1:servers), 'clusterOptions', options, ...
                   'outputFcn', @(p) kill_serving(p, at, hosts{2}));
    [message, id] = lastwarn();
    assert(! isempty(strfind(id, ':clusterRecovered')) && ! isempty(strfind(message, hosts{2})), ...
           '%s: warned "%s" (%s)', what, message, id);
    assert_same_fit(fit, here, what);
  end
end
printf('test_fits_survive: both fits went on after a lost server, to the same bits\n');
