% MEXKERNELS_MATH is read at every call: unset, system or any other value
% (with a warning: test_setting_warnings.m) gives the C library's exp and
% log, the bits of the plain evaluation;
% correctlyRounded gives the correctly rounded ones. A token whose
% exponential and log the C library rounds the other way shows the switch.
1;

function outs = call_with(setting, name, args, nout)
  if (isempty(setting)) unsetenv('MEXKERNELS_MATH'); else setenv('MEXKERNELS_MATH', setting); end
  outs = call_named(name, args, nout);
end

% Every call of parallel_calls under the system settings matches the
% reference evaluation in Octave, whose exp and log are the C library's.
calls = parallel_calls(40);
for c = 1:numel(calls)
  expected = call_with('', calls(c).name, calls(c).args, calls(c).nout);
  for setting = {'system', 'System', 'fast'}
    outs = call_with(setting{1}, calls(c).name, calls(c).args, calls(c).nout);
    for j = 1:numel(outs)
      assert_bits(outs{j}, expected{j}, sprintf('%s, MEXKERNELS_MATH %s: output %d', calls(c).name, setting{1}, j));
    end
  end
end

% K = 4, one token: a = E - e and old(3) chosen so that exp(a) and log(old(3))
% are the C library's next doubles; component 1's and 2's likelihoods 1.
% IEEE hex: a = -0x1.d12d72568db2p+0, x = 0x1.da537a7e3fb77p-1.
a = hex2num('bffd12d72568db20'); x = hex2num('3feda537a7e3fb77');
expA = hex2num('3fc4ccae386658c3'); logX = hex2num('bfb390e3c10d8acc');  % correctly rounded (MPFR)
args = random_mixstep_call(1, 4, 1, 1, 1, false, false);
args{1} = [7, -8, x, 1];
args{5}(:) = 1; args{10}(:) = 1;  % L1 and L2
args{6} = [a, 0]; args{7} = 0;
for setting = {'correctlyRounded', 'system'}
  if (strcmp(setting{1}, 'system')) expA = exp(a); logX = log(x); end
  S = (0 + expA) + 1;
  outs = call_with(setting{1}, 'mixstep', args, 5);
  assert_bits(outs{1}, [7, -8, expA / S, 1 / S], [setting{1} ': memberships']);
  assert_bits(outs{5}, (0 - logX * x) - 0 * 1, [setting{1} ': entropy term']);
end
assert(log(x) != hex2num('bfb390e3c10d8acc'), 'the C library rounds log(x) correctly here');
unsetenv('MEXKERNELS_MATH');
printf('test_math_setting: %d calls on 4 settings, and the correctly rounded token\n', numel(calls));
