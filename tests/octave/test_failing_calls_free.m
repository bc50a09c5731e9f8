% A call that fails after its routine has written most of a large output
% frees that output: twenty such calls leave the process no larger, whichever
% host layer raised the error.
1;

function rss = resident_mb()
  status = fileread('/proc/self/status');
  rss = sscanf(status(strfind(status, 'VmRSS:') + 6:end), '%d', 1) / 1024;
end

function fail_on_last_key(obs, shape, segments)
  try
    rowshare(obs, shape, segments, 1);
  catch err
    assert(strcmp(err.identifier, 'rowshare:badKey'), 'raised %s (%s)', err.identifier, err.message);
    return;
  end
  error('test:noError', 'the call with a bad last key returned');
end

n = 2e6;
obs = [ones(n, 1), zeros(n, 1), ones(n, 1), zeros(n, 1), ones(n, 1)];
obs(end, 1) = 7;   % the last row's key is past the weights
segments = int32([(1:1000:n)', 1000 * ones(n / 1000, 1), zeros(n / 1000, 2)]);
shape = zeros(rows(segments), 0);
fail_on_last_key(obs, shape, segments);
before = resident_mb();
for k = 1:20
  fail_on_last_key(obs, shape, segments);
end
grown = resident_mb() - before;
assert(grown < 200, 'twenty failing calls of an 80 MB output grew the process by %.0f MB', grown);
printf('test_failing_calls_free: twenty failing calls grew the process by %.0f MB\n', grown);
