% Faults of the cluster never make a fit hang. A server process killed mid-fit, or stopped
% so that it no longer answers: the fit stops within the timeout, warns, names the host and
% returns its last estimates, the same as a fit in this process stopped at that iteration.
% A host cut off the network before the fit starts: the error names it.
1;

function pid = serving_process(conns, k)
  % The server process that serves this client's connection to server k.
  reval('psend(getpid(), sockets(1));', conns(k + 1));
  pid = precv(conns(k + 1));
end

function signal_at(progress, iteration, host, signal, pid)
  if progress.iteration == iteration
    cluster_run('signal', host, signal, sprintf('%d', pid));
  end
end

function fit = without_fault(fit)
  fit = rmfield(fit, {'converged', 'reason', 'fault'});
end

[share, mixture] = demo_data(0.2);
L = [mixture.profileL; mixture.pairL];
L = L(:)';
shareFit = @(varargin) fitShareModel(share.obs, share.segments, share.r, share.y, 'display', 'off', varargin{:});
mixtureFit = @(varargin) fitMixture(mixture.keys, mixture.keys, L, 'display', 'off', varargin{:});
timeout = 3;

cases = {
  % signal  fit           stopped at  what the fault says
  'KILL',   shareFit,     2,          'was lost'
  'STOP',   shareFit,     3,          sprintf('did not answer within %d s', timeout)
  'KILL',   mixtureFit,   3,          'was lost'
  'STOP',   mixtureFit,   2,          sprintf('did not answer within %d s', timeout)
};
for j = 1:rows(cases)
  [signal, fit_with, at, says] = cases{j, :};
  [conns, hosts] = cluster_connect(1:2);
  pid = serving_process(conns, 2);
  what = sprintf('case %d (%s at iteration %d)', j, signal, at);
  lastwarn('');
  fit = fit_with('cluster', conns, 'clusterTimeout', timeout, ...
                 'outputFcn', @(p) signal_at(p, at, hosts{2}, signal, pid));
  if strcmp(signal, 'STOP')
    cluster_run('signal', hosts{2}, 'KILL', sprintf('%d', pid));
  end
  assert(strcmp(fit.reason, 'cluster') && ! fit.converged, '%s: reason %s', what, fit.reason);
  assert(! isempty(strfind(fit.fault, hosts{2})) && ! isempty(strfind(fit.fault, says)), ...
         '%s: the fault says "%s"', what, fit.fault);
  [message, id] = lastwarn();
  assert(! isempty(strfind(id, ':cluster')) && ! isempty(strfind(message, hosts{2})), ...
         '%s: warned "%s" (%s)', what, message, id);
  here = fit_with('maxIterations', at);
  assert(fit.iterations == at, '%s: stopped after %d iterations', what, fit.iterations);
  assert_same_fit(without_fault(fit), without_fault(here), what);
end

% A host that no longer answers at the start: a bounded wait, then an error naming it.
[conns, hosts] = cluster_connect([1 4]);
cluster_run('cut', hosts{2});
try
  shareFit('cluster', conns, 'clusterTimeout', timeout);
  error('test:noError', 'a fit with %s cut off returned', hosts{2});
catch err
  cluster_run('heal', hosts{2});
  assert(strcmp(err.identifier, 'fitShareModel:cluster'), 'unreachable host: %s (%s)', err.identifier, err.message);
  assert(! isempty(strfind(err.message, hosts{2})) && ...
         ! isempty(strfind(err.message, sprintf('did not answer within %d s', timeout))), ...
         'unreachable host: "%s"', err.message);
end
printf('test_fits_faults: every fault ended the fit within its timeout, naming the host\n');
