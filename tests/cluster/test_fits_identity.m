% Both fits on 1, 2 and 3 servers of the test cluster: the same results to the bit as in this
% process, objectives included (every sum is exact, whatever the split); the servers send back
% as many bytes per iteration for twice the segments or tokens; afterwards the connections
% still work and each server kept its share of the cores.
[share, mixture] = demo_data(0.2);
L = [mixture.profileL; mixture.pairL];
L = L(:)';
% Groups 2, 4, ..., 16: the odd ones have no token, and shards cut across them.
spread = mixture.keys;
spread(:, 1) = 2 * spread(:, 1);
spreadL = L;
spreadL(2:2:6) = cellfun(@(t) t(repelem(1:end, 2), :), L(2:2:6), 'UniformOutput', false);
n = size(mixture.keys, 1);
% 2000 groups: a server's parameters and results exceed a message's slice, and go in slices.
many = mixture.keys;
many(:, 1) = int32(1 + mod(0:n - 1, 2000))';
manyL = L;
manyL(2:2:6) = cellfun(@(t) repmat(t(1, :), 2000, 1), L(2:2:6), 'UniformOutput', false);
oneHot = full(sparse(1:n, 1 + mod(0:n - 1, 6), 1, n, 6));
% The segments twice over: every exact sum doubles, exactly, so the fit takes the same steps.
twice = share;
twice.obs = [share.obs; share.obs];
twice.segments = [share.segments; share.segments + int32([1 0 1 0 0] * rows(share.obs))];

shareRef = fitShareModel(share.obs, share.segments, share.r, share.y, 'display', 'off');
loopRef = fitShareModel(share.obs, share.segments, share.r, share.y, 'display', 'off', 'batch', false, ...
                        'maxIterations', 2);
mixtureRef = fitMixture(mixture.keys, mixture.keys, L, 'display', 'off');
oneHotRef = fitMixture(mixture.keys, mixture.keys, L, 'display', 'off', 'start', oneHot);
spreadRef = fitMixture(spread, spread, spreadL, 'display', 'off');
manyRef = fitMixture(many, many, manyL, 'display', 'off', 'maxIterations', 3);
assert(shareRef.converged && mixtureRef.converged && spreadRef.converged && oneHotRef.converged, ...
       'the reference fits did not converge');

for servers = 1:3
  [conns, hosts] = cluster_connect(1:servers);
  what = sprintf('%d servers', servers);
  fit = fitShareModel(share.obs, share.segments, share.r, share.y, 'display', 'off', 'cluster', conns);
  assert_same_fit(fit, shareRef, [what ', share model']);
  fit = fitShareModel(share.obs, share.segments, share.r, share.y, 'display', 'off', 'batch', false, ...
                      'maxIterations', 2, 'cluster', conns);
  assert_same_fit(fit, loopRef, [what ', share model, driftgrad loop']);

  [once, bytes] = bytes_back_per_iteration(@(varargin) fitShareModel(share.obs, share.segments, share.r, ...
      share.y, 'display', 'off', 'cluster', conns, varargin{:}));
  [double, twiceBytes] = bytes_back_per_iteration(@(varargin) fitShareModel(twice.obs, twice.segments, ...
      twice.r, twice.y, 'display', 'off', 'cluster', conns, varargin{:}));
  assert(isequal(double.estimate, once.estimate) && double.objective == 2 * once.objective && ...
         double.iterations == once.iterations, '%s: twice the segments took other steps', what);
  % Replies of a fixed size: the bridge also counts the package's many small packets, some
  % hundred bytes apart from run to run, but replies of every segment's three terms would add
  % 24 bytes a segment per evaluation.
  assert(mean(twiceBytes) - mean(bytes) < 8 * rows(share.segments), ...
         '%s: %g bytes back per iteration, %g for twice the segments', what, mean(bytes), mean(twiceBytes));

  fit = fitMixture(mixture.keys, mixture.keys, L, 'display', 'off', 'cluster', conns);
  assert_same_fit(fit, mixtureRef, [what ', mixture']);
  fit = fitMixture(mixture.keys, mixture.keys, L, 'display', 'off', 'start', oneHot, 'cluster', conns);
  assert_same_fit(fit, oneHotRef, [what ', mixture, one-hot start']);
  fit = fitMixture(spread, spread, spreadL, 'display', 'off', 'cluster', conns);
  assert_same_fit(fit, spreadRef, [what ', mixture, empty groups']);
  fit = fitMixture(many, many, manyL, 'display', 'off', 'maxIterations', 3, 'cluster', conns);
  assert_same_fit(fit, manyRef, [what ', mixture, 2000 groups']);
  % Each group's totals and values come back, whatever its tokens.
  [~, bytes] = bytes_back_per_iteration(@(varargin) fitMixture(mixture.keys, mixture.keys, L, ...
      'display', 'off', 'cluster', conns, varargin{:}));
  [~, twiceBytes] = bytes_back_per_iteration(@(varargin) fitMixture([mixture.keys; mixture.keys], ...
      [mixture.keys; mixture.keys], L, 'display', 'off', 'cluster', conns, varargin{:}));
  assert(mean(twiceBytes) - mean(bytes) < n, '%s: %g bytes back per mixture iteration, %g for twice the tokens', ...
         what, mean(bytes), mean(twiceBytes));

  reval('psend({getenv(''MEXKERNELS_NUM_THREADS''), nproc()}, sockets(1));', conns(2:end));
  for k = 1:servers
    answer = precv(conns(k + 1));
    assert(strcmp(answer{1}, sprintf('%d', max(1, floor(answer{2} / servers)))), ...
           '%s: %s threads of %d cores for one of %d servers', hosts{k}, answer{1}, answer{2}, servers);
  end
  sclose(conns);
end
printf('test_fits_identity: both fits on 1, 2 and 3 servers match the fits in this process\n');
