function beyond_memory(names)
  % For test_out_of_memory, in an Octave short of memory: the calls of
  % parallel_calls, then of the cases NAMES mixstep asked for 16 GB of
  % group totals through its shape input (a range costs nothing), the same
  % for 4.5 GB ('mixstep twice', which fits the limit once but not twice)
  % and rowshare given 16 GB of weights as a range, each printing its error,
  % then the first calls again, which must give the same bits.
  small = parallel_calls(1);
  before = arrayfun(@(c) {call_named(c.name, c.args, c.nout)}, small);
  mixstep_args = random_mixstep_call(100, 4, 1, 9, 11, false, false);
  mixstep_args{2} = 1:2^31 - 1;
  obs = [1 0 1 0 1; 2 0 1 0 1];
  twice_args = mixstep_args;
  twice_args{2} = 1:5.6e8;
  beyond = struct('name', {'mixstep', 'mixstep', 'rowshare'}, 'case', {'mixstep', 'mixstep twice', 'rowshare'}, ...
                  'args', {mixstep_args, twice_args, {obs, 1, int32([1 2 0 0]), 1:2^31 - 1}}, 'nout', {5, 5, 1});
  for b = beyond(ismember({beyond.case}, names))
    try
      call_named(b.name, b.args, b.nout);
      printf('%s returned\n', b.name);
    catch err
      printf('%s raised %s: %s\n', b.name, err.identifier, err.message);
    end
  end
  for c = 1:numel(small)
    after = call_named(small(c).name, small(c).args, small(c).nout);
    for j = 1:numel(after)
      assert_bits(after{j}, before{c}{j}, sprintf('%s output %d', small(c).name, j));
    end
  end
  disp('called');
end
