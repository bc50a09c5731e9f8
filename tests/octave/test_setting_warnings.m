% A setting the kernels cannot take gives one warning a process, mexkernels:badSetting, that
% names the variable, the value and what is used instead: MEXKERNELS_NUM_THREADS that is not a
% whole number of at least 1 (read by a call large enough to ask for threads), MEXKERNELS_MATH
% other than system and correctlyRounded (read at every call of mixstep). The same value again
% says nothing more; a good value never warns; the results are those of the default.
1;

% The warnings a call issues, as {identifier, message} rows; its outputs.
function [warnings, outs] = warnings_of(name, args, nout)
  state = warning('query', 'mexkernels:badSetting');
  restore = onCleanup(@() warning(state.state, 'mexkernels:badSetting'));
  warning('error', 'mexkernels:badSetting');
  warnings = cell(0, 2);
  outs = {};
  for attempt = 1:3
    try
      outs = call_named(name, args, nout);
      return;
    catch err
      % A warning made an error stops the call: taken, the next attempt runs.
      assert(strcmp(err.identifier, 'mexkernels:badSetting'), 'an error of %s: %s', name, err.message);
      warnings(end + 1, :) = {err.identifier, err.message};
    end
  end
  error('%s still warned after %d warnings', name, rows(warnings));
end

terms = {rand(1e5, 2), []};  % some 1e6 ns of work: enough to ask for threads
setenv('MEXKERNELS_MATH', 'system');
unsetenv('MEXKERNELS_NUM_THREADS');
expected = call_named('exactsum', terms, 2);
% {value, warns}
threads = {'0', true; '-1', true; 'abc', true; '1e9', true; ' 3', true; '+3', true; '0x10', true; ...
           '99999999999999999999999', true; '', false; '4', false; '007', false; '100000', false};
for k = 1:rows(threads)
  value = threads{k, 1};
  setenv('MEXKERNELS_NUM_THREADS', value);
  [warnings, outs] = warnings_of('exactsum', terms, 2);
  assert(rows(warnings) == threads{k, 2}, 'MEXKERNELS_NUM_THREADS "%s": %d warnings', value, rows(warnings));
  if (threads{k, 2})
    message = warnings{1, 2};
    assert(! isempty(strfind(message, sprintf('MEXKERNELS_NUM_THREADS is "%s"', value))), 'the message: %s', message);
    assert(! isempty(strfind(message, 'the default thread count is used')), 'the message: %s', message);
  end
  assert_bits(outs{1}, expected{1}, sprintf('MEXKERNELS_NUM_THREADS "%s": sums', value));
  again = warnings_of('exactsum', terms, 2);
  assert(rows(again) == 0, 'MEXKERNELS_NUM_THREADS "%s" warned twice', value);
end
unsetenv('MEXKERNELS_NUM_THREADS');

calls = parallel_calls(1);
step = calls(strcmp({calls.name}, 'mixstep'));
unsetenv('MEXKERNELS_MATH');
expected = call_named(step.name, step.args, step.nout);
math = {'correctlyrounded', true; 'System', true; 'foo', true; 'system ', true; 'system', false; '', false};
for k = 1:rows(math)
  setenv('MEXKERNELS_MATH', math{k, 1});
  [warnings, outs] = warnings_of(step.name, step.args, step.nout);
  assert(rows(warnings) == math{k, 2}, 'MEXKERNELS_MATH "%s": %d warnings', math{k, 1}, rows(warnings));
  if (math{k, 2})
    message = warnings{1, 2};
    assert(! isempty(strfind(message, sprintf('MEXKERNELS_MATH is "%s"', math{k, 1}))), 'the message: %s', message);
    assert(! isempty(strfind(message, 'system) are used')), 'the message: %s', message);
  end
  for j = 1:numel(outs)
    assert_bits(outs{j}, expected{j}, sprintf('MEXKERNELS_MATH "%s": output %d', math{k, 1}, j));
  end
  assert(rows(warnings_of(step.name, step.args, step.nout)) == 0, 'MEXKERNELS_MATH "%s" warned twice', math{k, 1});
end
unsetenv('MEXKERNELS_MATH');
printf('test_setting_warnings: %d thread settings, %d math settings\n', rows(threads), rows(math));
