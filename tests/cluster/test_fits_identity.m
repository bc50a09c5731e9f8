% Both fits on 1, 2 and 3 servers of the test cluster: the same results to the bit as in this
% process (the mixture's objective, added shard by shard, is the same with one shard);
% afterwards the connections still work and each server kept its share of the cores.
[share, mixture] = demo_data(0.2);
L = [mixture.profileL; mixture.pairL];
L = L(:)';
% Groups 2, 4, ..., 16: the odd ones have no token, and shards cut across them.
spread = mixture.keys;
spread(:, 1) = 2 * spread(:, 1);
spreadL = L;
spreadL(2:2:6) = cellfun(@(t) t(repelem(1:end, 2), :), L(2:2:6), 'UniformOutput', false);
n = size(mixture.keys, 1);
oneHot = full(sparse(1:n, 1 + mod(0:n - 1, 6), 1, n, 6));

shareRef = fitShareModel(share.obs, share.segments, share.r, share.y, 'display', 'off');
loopRef = fitShareModel(share.obs, share.segments, share.r, share.y, 'display', 'off', 'batch', false, ...
                        'maxIterations', 2);
mixtureRef = fitMixture(mixture.keys, mixture.keys, L, 'display', 'off');
oneHotRef = fitMixture(mixture.keys, mixture.keys, L, 'display', 'off', 'start', oneHot);
spreadRef = fitMixture(spread, spread, spreadL, 'display', 'off');
assert(shareRef.converged && mixtureRef.converged && spreadRef.converged, 'the reference fits did not converge');
assert(isnan(oneHotRef.history.objective(1)), 'a one-hot start gives a NaN objective first');

for servers = 1:3
  [conns, hosts] = cluster_connect(1:servers);
  what = sprintf('%d servers', servers);
  fit = fitShareModel(share.obs, share.segments, share.r, share.y, 'display', 'off', 'cluster', conns);
  assert_same_fit(fit, shareRef, [what ', share model']);
  fit = fitShareModel(share.obs, share.segments, share.r, share.y, 'display', 'off', 'batch', false, ...
                      'maxIterations', 2, 'cluster', conns);
  assert_same_fit(fit, loopRef, [what ', share model, driftgrad loop']);

  fit = fitMixture(mixture.keys, mixture.keys, L, 'display', 'off', 'cluster', conns);
  if servers == 1
    assert_same_fit(fit, mixtureRef, [what ', mixture']);
  else
    assert_same_fit(without_objective(fit), without_objective(mixtureRef), [what ', mixture']);
  end
  fit = fitMixture(mixture.keys, mixture.keys, L, 'display', 'off', 'start', oneHot, 'cluster', conns);
  assert_same_fit(without_objective(fit), without_objective(oneHotRef), [what ', mixture, one-hot start']);
  fit = fitMixture(spread, spread, spreadL, 'display', 'off', 'cluster', conns);
  assert_same_fit(without_objective(fit), without_objective(spreadRef), [what ', mixture, empty groups']);

  reval('psend({getenv(''MEXKERNELS_NUM_THREADS''), nproc()}, sockets(1));', conns(2:end));
  for k = 1:servers
    answer = precv(conns(k + 1));
    assert(strcmp(answer{1}, sprintf('%d', max(1, floor(answer{2} / servers)))), ...
           '%s: %s threads of %d cores for one of %d servers', hosts{k}, answer{1}, answer{2}, servers);
  end
  sclose(conns);
end
printf('test_fits_identity: both fits on 1, 2 and 3 servers match the fits in this process\n');
