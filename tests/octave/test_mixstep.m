% mixstep loaded by Octave: the worked case, agreement with a plain
% evaluation, output counts, the objective's exact state, the group sums, a
% message, and EM never lowering its objective.
1;

function args = worked_call()
  % K = 4, one token of group 2 of 2: E = e = 0, L(1) = 1, L(2) = 3, old
  % memberships 0.5 and 0.5; everything no token reads is NaN.
  L1 = NaN(3, 4); L1(2, 4) = 1;
  L2 = [NaN NaN; NaN 3];
  args = {[7 8 0.5 0.5], zeros(2, 3), int32([2 2]), zeros(2, 0), L1, [NaN NaN; 0 0], [NaN; 0], ...
          [], int32([0 0 2]), L2, [], []};
end

function a = with(args, input, value)
  a = args; a{input} = value;
end

function state = summands_state(args)
  % The exactsum state of mixstep's summands, each product computed here:
  % a(g, k) * old, log L * old and -(log old * old) for every token and component.
  old = args{1}(:, 3:end); C = columns(old); keys = args{3}; g = double(keys(:, 1));
  a = args{6}(g, 1:C) - reshape(args{7}(g), [], 1);
  logL = zeros(size(old));
  component = {args{5}, args{10}, args{11}, args{4}, args{12}, args{8}};
  for k = 1:C
    t = component{k};
    if (mod(k, 2) == 1)
      logL(:, k) = c_log(t(double(args{9}(:, 3)), 4));
    else
      logL(:, k) = c_log(t(sub2ind(size(t), g, double(keys(:, 2)))));
    end
  end
  % With the empty state added, no summands (K = 2) still give one state.
  [~, state] = exactsum([a(:) .* old(:); logL(:) .* old(:); -(c_log(old(:)) .* old(:))], zeros(73, 1));
end

function y = c_log(x)
  % The C library's log: NaN, not complex, below 0.
  y = log(abs(x));
  y(x < 0) = NaN;
end

% The worked case.
args = worked_call();
[m, G, t3, t4, t5] = mixstep(args{:});
assert_bits(m, [7 8 0.25 0.75], 'worked memberships');
assert_bits(G, [0 0 0; 0.25 0.75 0], 'worked group totals');
assert_bits(t3, 0, 'worked log proportion term');
assert_bits(t4, (0 + log(1) * 0.5) + log(3) * 0.5, 'worked log likelihood term');
assert_bits(t5, (0 - log(0.5) * 0.5) - log(0.5) * 0.5, 'worked entropy term');
assert_bits([t4 t5], [0.5 * log(3), log(2)], 'worked terms, closed form');

% Asking for 0, 1, 2 and 5 outputs.
mixstep(args{:});
assert_bits(ans, m, 'no output asked for: ans');
m1 = mixstep(args{:});
assert_bits(m1, m, 'one output');
[m2, G2] = mixstep(args{:});
assert_bits(m2, m, 'two outputs, memberships');
assert_bits(G2, G, 'two outputs, group totals');

% The group sums by hand: proportions 0.5 each, so S = 0.5 * 1 + 0.5 * 3 = 2
% and the quotients L / S are 0.5 and 1.5; group 1 has no token.
half = with(args, 6, [NaN NaN; log(0.5) log(0.5)]);
[m7, ~, ~, ~, ~, ~, lik] = mixstep(half{:});
assert_bits(m7, [7 8 0.25 0.75], 'worked group sums: memberships');
assert_bits(lik, [0; log(2)], 'worked group sums, 7 outputs: log-likelihood');
[~, ~, ~, ~, ~, ~, lik8, grad] = mixstep(half{:});
assert_bits(lik8, lik, 'worked group sums, 8 outputs: log-likelihood');
assert_bits(grad, [0 0; 0.5 1.5], 'worked group sums, 8 outputs: gradient');
[~, ~, ~, ~, ~, ~, lik9, grad9, curv] = mixstep(half{:});
assert_bits([lik9, grad9], [lik, grad], 'worked group sums, 9 outputs: log-likelihood and gradient');
assert_bits(curv, [0 0 0; 0.25 0.75 2.25], 'worked group sums, 9 outputs: curvature');
% S = 0: log 0 = -Inf and 0 / 0 = NaN.
[~, ~, ~, ~, ~, ~, lik, grad, curv] = mixstep(with(with(half, 10, [NaN NaN; NaN 0]), 5, zeros(3, 4)){:});
assert_bits([lik, grad, curv], [0 0 0 0 0 0; -Inf NaN NaN NaN NaN NaN], 'group sums of S = 0');
% K = 2: zero log-likelihoods, no gradient or curvature columns.
[~, ~, ~, ~, ~, ~, lik, grad, curv] = mixstep(with(args, 1, [7 8]){:});
assert_bits(lik, [0; 0], 'K = 2: group log-likelihoods');
assert_bits(grad, zeros(2, 0), 'K = 2: group gradients');
assert_bits(curv, zeros(2, 0), 'K = 2: group curvatures');

% Random data against the plain evaluation, every K, every way of reusing
% per-group and per-profile values.
rand('seed', 5); randn('seed', 5);
shapes = {
  % n, V, R, P, sorted
  300, 7, 9, 11, true     % more tokens than groups and than profile rows
  300, 7, 5, 500, false   % unsorted; profile rows beyond the tokens
  25, 400, 400, 400, false  % many groups, few tokens
  25, 400, 300, 3, true   % many groups, few profile rows
};
for s = 1:rows(shapes)
  [n, V, R, P, sorted] = shapes{s, :};
  for K = 2:8
    for degenerate = [false true]
      args = random_mixstep_call(n, K, V, R, P, sorted, degenerate);
      what = sprintf('shape %d, K = %d, degenerate %d', s, K, degenerate);
      [m, G, t3, t4, t5, ~, lik, grad, curv] = mixstep(args{:});
      [rm, rG, r3, r4, r5, rlik, rgrad, rcurv] = reference_mixstep(args{:});
      assert_bits(m, rm, [what ': memberships']);
      assert_bits(G, rG, [what ': group totals']);
      assert_bits([t3 t4 t5], [r3 r4 r5], [what ': terms']);
      assert_bits(lik, rlik, [what ': group log-likelihoods']);
      assert_bits(grad, rgrad, [what ': group gradients']);
      assert_bits(curv, rcurv, [what ': group curvatures']);
      % The terms written ~, which the .oct files then leave out: the rest the same.
      [m, G, ~, ~, ~, ~, lik, grad, curv] = mixstep(args{:});
      assert_bits([m(:); G(:); lik(:); grad(:); curv(:)], [rm(:); rG(:); rlik(:); rgrad(:); rcurv(:)], ...
                  [what ': with the terms written ~']);
      [m, G] = mixstep(args{:});
      assert_bits([m(:); G(:)], [rm(:); rG(:)], [what ': two outputs']);
    end
  end
end

% Output 6: the exactsum state of the three terms' summands, each product
% computed here (system math, as mixstep's own by default), the same state
% on one thread and many, in any chunks, and the other outputs as without it;
% so too the group sums, outputs 7 to 9.
[~, ~, ~, ~, ~, s] = mixstep(worked_call(){:});
assert_bits(s, summands_state(worked_call()), 'worked case: objective state');
half = -(log(0.5) * 0.5);  % doubled exactly
assert_bits(exactsum([], s), log(3) * 0.5 + (half + half), 'worked case: objective, rounded once');
old_threads = getenv('MEXKERNELS_NUM_THREADS'); old_grain = getenv('MEXKERNELS_TEST_GRAIN');
unwind_protect
  rand('seed', 8); randn('seed', 8);
  for K = [2 3 6 8]
    for degenerate = [false true]
      % Sorted, runs of a group's tokens cross the chunks' ends.
      args = random_mixstep_call(6000, K, 12, 12, 40, degenerate, degenerate);
      expected = summands_state(args);
      [m, G, t3, t4, t5, ~, lik, grad, curv] = mixstep(args{:});
      for setting = {{'1', ''}, {'1', '3'}, {'7', ''}, {'7', '2'}, {'16', '50'}}
        [threads, grain] = setting{1}{:};
        setenv('MEXKERNELS_NUM_THREADS', threads);
        if (isempty(grain)) unsetenv('MEXKERNELS_TEST_GRAIN'); else setenv('MEXKERNELS_TEST_GRAIN', grain); end
        what = sprintf('K = %d, degenerate %d, %s threads, grain "%s"', K, degenerate, threads, grain);
        [m6, G6, s3, s4, s5, s, lik9, grad9, curv9] = mixstep(args{:});
        assert_bits(s, expected, [what ': objective state']);
        assert_bits(lik9, lik, [what ': group log-likelihoods']);
        assert_bits(grad9, grad, [what ': group gradients']);
        assert_bits(curv9, curv, [what ': group curvatures']);
        assert_bits(m6, m, [what ': memberships beside the state']);
        assert_bits(G6, G, [what ': group totals beside the state']);
        assert_bits([s3 s4 s5], [t3 t4 t5], [what ': terms beside the state']);
      end
    end
  end
unwind_protect_cleanup
  if (isempty(old_threads)) unsetenv('MEXKERNELS_NUM_THREADS'); else setenv('MEXKERNELS_NUM_THREADS', old_threads); end
  if (isempty(old_grain)) unsetenv('MEXKERNELS_TEST_GRAIN'); else setenv('MEXKERNELS_TEST_GRAIN', old_grain); end
end_unwind_protect
% No tokens: the state of an empty sum, all zeros.
[~, ~, ~, ~, ~, s] = mixstep(zeros(0, 5), zeros(2, 3), int32(zeros(0, 2)), zeros(2, 1), zeros(1, 4), ...
                             zeros(2, 3), zeros(2, 1), [], int32(zeros(0, 3)), zeros(2, 1), zeros(1, 4), []);
assert_bits(s, zeros(73, 1), 'no tokens: objective state');

% Bad calls: tests/octave/test_badcalls.m.
a = worked_call();
% The host puts the function's name before the message.
err = [];
try
  mixstep(with(a, 9, int32([0 0 4])){:});
catch err
end
assert(! isempty(err) && strcmp(err.message, 'mixstep: input 9 (profileKeys), row 1: profileKey 4 is not a key in 1..3, the rows of input 5 (profileL1)'), ...
       'message of a bad profileKey');
% Tables of components not in use are not checked: K = 3 needs no pair table.
[m, G] = mixstep(with(with(a, 1, [7 8 1]), 10, []){:});
assert_bits(m, [7 8 1], 'K = 3 with no pair table: memberships');
assert_bits(G, [0 0 0; 1 0 0], 'K = 3 with no pair table: group totals');

% EM: mixstep is the E-step and its group totals give the M-step's
% proportions, log(G ./ sum(G, 2)), passed as E = log(G), e = log(sum(G, 2)).
% Each call gets the memberships of the previous call and the proportions
% fitted to them, so outputs 3 + 4 + 5 are the EM lower bound F(q_t, pi_t),
% which never decreases in exact arithmetic. Once EM has converged the true
% increase falls below rounding: each term sums n*C rounded products, and
% exp(E - e) sums to 1 only up to rounding. The slack bounds both,
% eps * n * C * (|term 3| + |term 4| + |term 5| + n); with likelihoods <= 1
% every summand of a term has one sign, so the absolute terms are the sums
% of absolute summands. The data converge within the loop, so both the
% large early increases and the rounding plateau are checked.
rand('seed', 9);
n = 360; V = 6; C = 6; K = C + 2;
g = 1 + mod((0:n - 1)', V);
truth = 1 + mod(floor((0:n - 1)' / V), C);  % every component in every group
Lt = 1e-3 * rand(n, C);
Lt(sub2ind([n C], (1:n)', truth)) = 1;
keys = int32([g, (1:n)']);
pkeys = int32([zeros(n, 2), (1:n)']);
tabs = cell(1, 6);
for k = 1:6
  if (mod(k, 2) == 1)
    tabs{k} = [zeros(n, 3), Lt(:, k)];
  else
    tabs{k} = zeros(V, n);
    tabs{k}(sub2ind([V n], g, (1:n)')) = Lt(:, k);
  end
end
q = rand(n, C);
old = [zeros(n, 2), q ./ sum(q, 2)];
p = rand(V, C);
E = log(p ./ sum(p, 2)); e = zeros(V, 1);
T = 40;
F = zeros(T, 1); slack = zeros(T, 1);
for t = 1:T
  [old, G, t3, t4, t5] = mixstep(old, zeros(V, C), keys, tabs{4}, tabs{1}, E, e, tabs{6}, pkeys, ...
                                 tabs{2}, tabs{3}, tabs{5});
  F(t) = t3 + t4 + t5;
  slack(t) = eps * n * C * (abs(t3) + abs(t4) + abs(t5) + n);
  E = log(G); e = log(sum(G, 2));
end
assert(all(isfinite(F)), 'EM objective not finite');
rise = diff(F);
allowed = slack(1:end - 1) + slack(2:end);  % both objectives are rounded
assert(all(rise >= -allowed), sprintf('EM objective fell by %g, at most %g allowed', -min(rise), max(allowed)));
assert(F(T) - F(1) > 1000 && max(allowed) < 1e-11 * abs(F(T)), 'EM made no progress, or the slack is not tiny');
assert(any(abs(rise) < allowed), 'EM did not reach the rounding plateau');
printf('EM: objective %.10g to %.10g; largest fall %.3g, slack at most %.3g\n', F(1), F(T), max(0, -min(rise)), ...
       max(allowed));
printf('test_mixstep: all passed\n');
